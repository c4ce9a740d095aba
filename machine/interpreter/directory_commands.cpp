// MD / MKDIR, RD / RMDIR and DELTREE: the folder commands.
#include <cerrno>
#include <cstdio>
#include <string>

#include "machine/dos/drive_descriptors.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/file_patterns.h"

namespace dos {

namespace {

bool is_yes_switch(const std::string& argument) {
    std::string upper = archive::upper_case(argument);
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
            make_directory_beneath(target.location) == 0) {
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
            remove_directory_beneath(target.location) == 0) {
            return 0;
        }
    } catch (const dos_error&) {
    }
    context.write_error_line("Invalid path, not directory,");
    context.write_error_line("or directory not empty");
    return 1;
}

// DELTREE [/Y] path...: removes each folder with everything in it (or a file); a wildcard
// last name takes every entry it matches. A symlink inside is removed as a link; what it points
// at is never entered. A missing path is no error. Refused: a drive's root as the path is written
// ("a:\", "a:\.." even when A: is a substituted folder) and the current directory of the
// current drive; a folder a substituted drive stands on is removed like any other.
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
    dos_machine& machine = context.machine;
    int status = 0;
    for (const auto& path : paths) {
        // Each entry to remove: the path as written, or each match of its wildcard.
        std::vector<std::pair<std::string, resolved_path>> targets;
        try {
            if (has_wildcards(path)) {
                auto folder = machine.resolve_existing(folder_part(path));
                std::string separator = folder.dos_path.back() == '\\' ? "" : "\\";
                for (const auto& match :
                     matching_entries(machine, path).value_or(std::vector<matched_entry>{})) {
                    std::string shown = folder.dos_path + separator + match.dos_name;
                    targets.push_back(
                        {shown, machine.resolve(folder.dos_path + separator + match.name, false)});
                }
            } else if (!path.empty()) {
                targets.push_back({path, machine.resolve(path, false)});
            }
        } catch (const dos_error&) {
            continue;
        }
        for (const auto& [shown, target] : targets) {
            if (!target.exists || target.device != device_kind::none) continue;
            bool root = is_drive_root(target) ||
                        (target.dos_path.size() == 3 && target.dos_path.substr(1) == ":\\");
            if (root) {
                context.write_error_line("Cannot delete the root directory - " +
                                         archive::upper_case(shown));
                status = 1;
                continue;
            }
            if (target.is_directory &&
                target.dos_path == machine.current_directory(machine.current_drive())) {
                context.write_error_line("Attempt to remove current directory - " +
                                         archive::upper_case(shown));
                status = 1;
                continue;
            }
            if (ask) {
                context.write(std::string("Delete ") +
                              (target.is_directory ? "directory" : "file") + " \"" + shown + "\"" +
                              (target.is_directory ? " and all its subdirectories" : "") +
                              "? [yn] ");
                std::string answer;
                bool answered = context.read_line(answer);
                context.write_line("");
                if (!answered || answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) continue;
            }
            context.write_line("Deleting " + shown + "...");
            if (remove_tree_beneath(target.location) != 0 && errno != ENOENT) {
                context.write_error_line("Access denied - " + archive::upper_case(shown));
                status = 1;
            }
        }
    }
    return status;
}

}  // namespace dos
