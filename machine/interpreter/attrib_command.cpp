// ATTRIB [+R|-R] [+A|-A] [+S|-S] [+H|-H] [path] [/S]: shows or changes the attributes of the
// files a path names (every file of the current directory without one; with /S also those of
// the folders below). R is the host file's write permission for its owner, changed through a
// descriptor from the drive's root; H, S and A are the machine's (machine/dos/file_attributes.h).
//
// A file is shown as its attributes in their columns, then its path:
//   A  SHR     C:\T\A.TXT
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "machine/dos/drive_descriptors.h"
#include "machine/dos/file_attributes.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/file_patterns.h"
#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

struct attribute_change {
    char letter;
    bool set;
};

std::string joined_path(const std::string& folder, const std::string& name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// Gives the file its owner's write permission back, or takes every write permission away.
bool change_read_only(const drive_location& where, bool read_only) {
    host_descriptor file(open_beneath(where, O_RDONLY | O_NOFOLLOW));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0) return false;
    mode_t mode = status.st_mode & 07777;
    mode = read_only ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
    return ::fchmod(file.get(), mode) == 0;
}

struct attrib_run {
    command_context& context;
    std::vector<attribute_change> changes;
    bool subfolders = false;
    int found = 0;
    bool failed = false;

    void visit(const std::string& folder, const std::string& pattern) {
        dos_machine& machine = context.machine;
        auto table = attribute_table::read(machine.machine_directory());
        auto matches = matching_entries(machine, joined_path(folder, pattern));
        for (const auto& entry : matches.value_or(std::vector<matched_entry>{})) {
            if (entry.is_directory || interrupt_pending()) continue;
            ++found;
            kept_attributes kept = table.of(entry.host_path, false);
            bool read_only = entry.read_only;
            for (const auto& change : changes) {
                if (change.letter == 'H') kept.hidden = change.set;
                if (change.letter == 'S') kept.system = change.set;
                if (change.letter == 'A') kept.archive = change.set;
                if (change.letter == 'R') read_only = change.set;
            }
            std::string shown = joined_path(folder, entry.dos_name);
            if (changes.empty()) {
                std::string columns = "          ";
                if (kept.archive) columns[0] = 'A';
                if (kept.system) columns[3] = 'S';
                if (kept.hidden) columns[4] = 'H';
                if (read_only) columns[5] = 'R';
                context.write_line(columns + " " + shown);
                continue;
            }
            if (read_only != entry.read_only && !change_read_only(entry.location, read_only)) {
                context.write_error_line("Access denied - " + shown);
                failed = true;
                continue;
            }
            try {
                change_attributes(machine.machine_directory(), entry.host_path, kept);
            } catch (const dos_error& error) {
                context.write_error_line(error.what());
                failed = true;
            }
        }
        if (!subfolders) return;
        for (const auto& entry : matching_entries(machine, joined_path(folder, "*.*"))
                                     .value_or(std::vector<matched_entry>{})) {
            if (!entry.is_directory) continue;
            auto below = open_entry_folder(entry.location, false);
            struct stat status {};
            if (!below || below->name.empty() ||
                ::fstatat(below->folder.get(), below->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
                    0 ||
                !S_ISDIR(status.st_mode)) {
                continue;  // a link to a folder is never entered
            }
            visit(joined_path(folder, entry.dos_name), pattern);
        }
    }
};

}  // namespace

int attrib_command(command_context& context, const std::vector<std::string>& arguments,
                   std::string_view) {
    attrib_run run{context, {}};
    std::string path;
    for (const auto& argument : arguments) {
        std::string upper = archive::upper_case(argument);
        if (upper == "/S") {
            run.subfolders = true;
        } else if ((upper.size() == 2 && (upper[0] == '+' || upper[0] == '-') &&
                    std::string_view("RASH").find(upper[1]) != std::string_view::npos)) {
            run.changes.push_back({upper[1], upper[0] == '+'});
        } else if (!upper.empty() && (upper[0] == '+' || upper[0] == '-')) {
            context.write_error_line("Invalid parameter - " + argument);
            return 1;
        } else if (!path.empty()) {
            context.write_error_line("Too many parameters - " + argument);
            return 1;
        } else {
            path = argument;
        }
    }
    if (path.empty()) path = "*.*";
    std::string folder;
    std::string pattern = path;
    try {
        auto named = has_wildcards(path) ? resolved_path{} : context.machine.resolve(path);
        if (named.exists && named.is_directory && named.device == device_kind::none) {
            folder = named.dos_path;
            pattern = "*.*";
        } else {
            folder = context.machine.resolve_existing(folder_part(path)).dos_path;
            std::size_t last = path.find_last_of("\\:");
            pattern = last == std::string::npos ? path : path.substr(last + 1);
        }
    } catch (const dos_error&) {
        context.write_error_line("Path not found - " + archive::upper_case(path));
        return 1;
    }
    run.visit(folder, pattern);
    if (run.found == 0) {
        context.write_error_line("File not found - " + archive::upper_case(path));
        return 1;
    }
    return run.failed ? 1 : 0;
}

}  // namespace dos
