// MD / MKDIR, RD / RMDIR, DIR and DELTREE: the folder commands.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/file_patterns.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

bool is_yes_switch(const std::string& argument) {
    std::string upper = upper_case(argument);
    return upper == "/Y" || upper == "-Y";
}

bool is_drive_root(const resolved_path& path) {
    return path.true_path.size() == 3 && path.true_path.substr(1) == ":\\";
}

}  // namespace

int make_directory_command(command_context& context, const std::vector<std::string>& arguments,
                           std::string_view) {
    if (context.required_parameter_missing(arguments)) return 1;
    try {
        auto target = context.machine.resolve(arguments[0]);
        if (!target.exists && target.device == device_kind::none &&
            ::mkdir(target.host_path.c_str(), 0777) == 0) {
            return 0;
        }
    } catch (const dos_error&) {
    }
    context.write_error_line("Unable to create directory");
    return 1;
}

int remove_directory_command(command_context& context, const std::vector<std::string>& arguments,
                             std::string_view) {
    if (context.required_parameter_missing(arguments)) return 1;
    try {
        auto target = context.machine.resolve_existing(arguments[0]);
        std::string current = context.machine.current_directory(target.dos_path.front());
        if (target.is_directory && !is_drive_root(target) && target.dos_path != current &&
            ::rmdir(target.host_path.c_str()) == 0) {
            return 0;
        }
    } catch (const dos_error&) {
    }
    context.write_error_line("Invalid path, not directory,");
    context.write_error_line("or directory not empty");
    return 1;
}

// DIR [path or pattern]: a listing in the manner of MS-DOS, names in upper case.
int directory_command(command_context& context, const std::vector<std::string>& arguments,
                      std::string_view) {
    std::string path = ".";
    for (const auto& argument : arguments) {
        if (argument.front() != '/') path = argument;
    }
    dos_machine& machine = context.machine;
    std::string shown;
    try {
        auto resolved = machine.resolve(path);
        if (resolved.exists && resolved.is_directory) {
            shown = resolved.dos_path;
            path = resolved.dos_path + (shown.back() == '\\' ? "*.*" : "\\*.*");
        } else {
            shown = resolved.dos_path.substr(0, resolved.dos_path.rfind('\\'));
            if (shown.size() == 2) shown += '\\';
        }
    } catch (const dos_error&) {
        auto slash = path.rfind('\\');
        shown = slash == std::string::npos ? machine.current_directory(machine.current_drive())
                                           : upper_case(path.substr(0, slash));
    }
    auto entries = matching_entries(machine, path);
    if (!entries) {
        context.write_error_line("Invalid directory");
        return 1;
    }
    context.write_line(" Volume in drive " + shown.substr(0, 1) + " has no label");
    context.write_line(" Directory of " + shown);
    context.write_line("");
    if (entries->empty()) {
        context.write_error_line("File not found");
        return 1;
    }
    std::uintmax_t bytes = 0;
    int files = 0;
    for (const auto& entry : *entries) {
        char line[128];
        std::string name = upper_case(entry.name);
        if (entry.is_directory) {
            std::snprintf(line, sizeof line, "%-12s <DIR>", name.c_str());
        } else {
            std::snprintf(line, sizeof line, "%-12s %14ju", name.c_str(), entry.size);
            bytes += entry.size;
            ++files;
        }
        context.write_line(line);
    }
    char summary[64];
    std::snprintf(summary, sizeof summary, "%9d file(s) %14ju bytes", files, bytes);
    context.write_line(summary);
    return 0;
}

// DELTREE [/Y] path...: removes each folder with everything in it (or a file). A symlink inside
// is removed as a link; what it points at is never entered. A missing path is no error.
int delete_tree_command(command_context& context, const std::vector<std::string>& arguments,
                        std::string_view) {
    bool ask = true;
    std::vector<std::string> paths;
    for (const auto& argument : arguments) {
        if (is_yes_switch(argument)) {
            ask = false;
        } else {
            paths.push_back(argument);
        }
    }
    if (context.required_parameter_missing(paths)) return 1;
    int status = 0;
    for (const auto& path : paths) {
        resolved_path target;
        try {
            target = context.machine.resolve(path, false);
        } catch (const dos_error&) {
            continue;
        }
        if (!target.exists || target.device != device_kind::none) continue;
        if (is_drive_root(target)) {
            context.write_error_line("Cannot delete the root directory - " + upper_case(path));
            status = 1;
            continue;
        }
        if (ask) {
            context.write(std::string("Delete ") + (target.is_directory ? "directory" : "file") +
                          " \"" + path + "\"" +
                          (target.is_directory ? " and all its subdirectories" : "") + "? [yn] ");
            std::string answer;
            bool answered = context.read_line(answer);
            context.write_line("");
            if (!answered || answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) continue;
        }
        context.write_line("Deleting " + path + "...");
        std::error_code error;
        fs::remove_all(target.host_path, error);
        if (error) {
            context.write_error_line("Access denied - " + upper_case(path));
            status = 1;
        }
    }
    return status;
}

}  // namespace dos
