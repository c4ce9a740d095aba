// MOVE, XCOPY and TREE: files and folders taken as whole trees, every entry reached from its
// drive's root at the moment of use; and EDIT, which this machine does not have.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/dos/drive_descriptors.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/drive_volume.h"
#include "machine/interpreter/file_copy.h"
#include "machine/interpreter/file_patterns.h"
#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

std::string joined_path(const std::string& folder, const std::string& name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The entry a name of a folder stands for: one it names in any case or by alias, else a new
// entry of that host name.
drive_location entry_in(const dos_machine& machine, const resolved_path& folder,
                        const std::string& name) {
    try {
        auto existing = machine.resolve(joined_path(folder.dos_path, name));
        if (existing.exists) return existing.location;
    } catch (const dos_error&) {
    }
    return {folder.location.root, folder.location.below / name};
}

std::vector<std::string> plain_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> plain;
    for (const auto& argument : arguments) {
        if (!is_switch(argument)) plain.push_back(argument);
    }
    return plain;
}

bool has_switch(const std::vector<std::string>& arguments, std::string_view wanted) {
    for (const auto& argument : arguments) {
        if (archive::upper_case(argument) == wanted) return true;
    }
    return false;
}

// True when the entry is itself a link, asked of its folder reached from the drive's root.
bool is_link(const drive_location& where) {
    auto entry = open_entry_folder(where, false);
    struct stat status {};
    return !entry || entry->name.empty() ||
           ::fstatat(entry->folder.get(), entry->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
           S_ISLNK(status.st_mode);
}

// Moves one entry: renamed on its drive, copied and deleted between drives on different disks.
// 0, or an errno.
int move_entry(const drive_location& from, const drive_location& to, bool is_directory) {
    if (rename_beneath(from, to) == 0) return 0;
    int error = errno;
    if (error != EXDEV || from.root == to.root || is_directory) return error;
    if (int failure = copy_file_bytes({copy_source{from}}, to, false)) return failure;
    return unlink_beneath(from) == 0 ? 0 : errno;
}

}  // namespace

// MOVE source[,source...] target: files into a folder, one file to a new name (or onto a file,
// replaced without a question), or a folder to a new name. Each is shown as "FROM => TO [ok]".
int move_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view) {
    std::vector<std::string> names = plain_arguments(arguments);
    if (names.size() < 2) {
        context.write_error_line("Required parameter missing");
        return 1;
    }
    dos_machine& machine = context.machine;
    const std::string target_text = names.back();
    names.pop_back();
    resolved_path target;
    try {
        target = machine.resolve(target_text);
    } catch (const dos_error&) {
        context.write_error_line("Invalid path - " + archive::upper_case(target_text));
        return 1;
    }
    const bool into_folder = target.exists && target.is_directory;
    // A folder renamed: "move olddir newdir".
    if (names.size() == 1 && !has_wildcards(names[0]) && !into_folder) {
        try {
            auto source = machine.resolve_existing(names[0]);
            if (source.is_directory) {
                if (target.exists || rename_beneath(source.location, target.location) != 0) {
                    context.write_error_line("Unable to create destination");
                    return 1;
                }
                context.write_line(source.dos_path + " => " + target.dos_path + " [ok]");
                return 0;
            }
        } catch (const dos_error&) {
        }
    }
    // Each file with the DOS path it is shown by.
    std::vector<std::pair<matched_entry, std::string>> files;
    for (const auto& name : names) {
        auto matches = matching_entries(machine, name);
        std::string folder;
        try {
            folder = machine.resolve_existing(folder_part(name)).dos_path;
        } catch (const dos_error&) {
        }
        std::size_t before = files.size();
        for (auto& entry : matches.value_or(std::vector<matched_entry>{})) {
            if (entry.is_directory) continue;
            std::string shown = joined_path(folder, entry.dos_name);
            files.emplace_back(std::move(entry), shown);
        }
        if (files.size() == before) {
            context.write_error_line("File not found - " + archive::upper_case(name));
            return 1;
        }
    }
    if (!into_folder && files.size() > 1) {
        context.write_error_line("Cannot move multiple files to a single file");
        return 1;
    }
    int status = 0;
    for (const auto& [file, shown_from] : files) {
        drive_location to = into_folder ? entry_in(machine, target, file.name) : target.location;
        std::string shown_to =
            into_folder ? joined_path(target.dos_path, file.dos_name) : target.dos_path;
        int failure = move_entry(file.location, to, false);
        context.write_line(shown_from + " => " + shown_to +
                           (failure == 0 ? std::string(" [ok]")
                                         : " [" + std::string(std::strerror(failure)) + "]"));
        if (failure != 0) status = 1;
    }
    return status;
}

namespace {

struct xcopy_run {
    command_context& context;
    std::string pattern;
    bool subfolders = false;
    bool empty_folders = false;
    int copied = 0;
    bool failed = false;

    // Copies the folder's matching files into target (made when something goes there, or
    // always with /E), then its folders with /S.
    void copy_folder(const resolved_path& from, const resolved_path& target_folder,
                     const std::string& target_path, bool make_always) {
        dos_machine& machine = context.machine;
        auto files = matching_entries(machine, joined_path(from.dos_path, pattern));
        bool made = target_folder.exists;
        auto make_target = [&] {
            if (made) return true;
            made = make_directory_beneath(target_folder.location) == 0 || errno == EEXIST;
            if (!made) {
                context.write_error_line("Unable to create directory - " + target_path);
                failed = true;
            }
            return made;
        };
        if (make_always && !make_target()) return;
        for (const auto& file : files.value_or(std::vector<matched_entry>{})) {
            if (file.is_directory || interrupt_pending()) continue;
            if (!make_target()) return;
            context.write_line(joined_path(from.dos_path, file.dos_name));
            resolved_path into;
            try {
                into = machine.resolve(target_path);
            } catch (const dos_error&) {
                failed = true;
                return;
            }
            if (copy_file_bytes({copy_source{file.location}}, entry_in(machine, into, file.name),
                                false) != 0) {
                context.write_error_line("File creation error - " + file.dos_name);
                failed = true;
                continue;
            }
            ++copied;
        }
        if (!subfolders) return;
        for (const auto& entry : matching_entries(machine, joined_path(from.dos_path, "*.*"))
                                     .value_or(std::vector<matched_entry>{})) {
            if (!entry.is_directory || is_link(entry.location) || interrupt_pending()) continue;
            try {
                auto inner = machine.resolve(joined_path(from.dos_path, entry.name), false);
                std::string inner_target = joined_path(target_path, entry.name);
                resolved_path inner_folder = machine.resolve(inner_target);
                copy_folder(inner, inner_folder, inner_target, empty_folders);
            } catch (const dos_error&) {
                failed = true;
            }
        }
    }
};

}  // namespace

// XCOPY source [target] [/S [/E]]: a file, the files a wildcard matches or a folder's files,
// with /S those of the folders below that hold any (with /E the empty ones too), into the
// target folder (made when missing; one file named without wildcards onto a new name is a
// file). Existing files are replaced without a question. Exit code 0, 1 when nothing matched,
// 4 when something could not be copied.
int extended_copy_command(command_context& context, const std::vector<std::string>& arguments,
                          std::string_view) {
    std::vector<std::string> names = plain_arguments(arguments);
    if (names.empty()) {
        context.write_error_line("Invalid number of parameters");
        return 4;
    }
    if (names.size() > 2) {
        context.write_error_line("Invalid number of parameters");
        return 4;
    }
    dos_machine& machine = context.machine;
    xcopy_run run{context, "*.*"};
    run.subfolders = has_switch(arguments, "/S") || has_switch(arguments, "/E");
    run.empty_folders = has_switch(arguments, "/E");
    const std::string& source_text = names[0];
    const std::string target_text = names.size() == 2 ? names[1] : std::string(".");
    resolved_path source;
    try {
        auto named = has_wildcards(source_text) ? resolved_path{} : machine.resolve(source_text);
        if (named.exists && named.is_directory && named.device == device_kind::none) {
            source = named;
        } else {
            source = machine.resolve_existing(folder_part(source_text));
            std::size_t last = source_text.find_last_of("\\:");
            run.pattern = last == std::string::npos ? source_text : source_text.substr(last + 1);
        }
        resolved_path target = machine.resolve(target_text);
        bool one_file =
            !has_wildcards(source_text) && !run.subfolders && named.exists && !named.is_directory;
        if (one_file && !(target.exists && target.is_directory)) {
            // One file onto a file name.
            context.write_line(named.dos_path);
            if (copy_file_bytes({copy_source{named.location}}, target.location, false) != 0) {
                context.write_error_line("File creation error - " +
                                         archive::upper_case(target_text));
                return 4;
            }
            context.write_line("        1 File(s) copied");
            return 0;
        }
        if (target.exists && !target.is_directory) {
            context.write_error_line("Cannot perform a cyclic copy");
            return 4;
        }
        if (target.true_path.starts_with(source.true_path + "\\") && run.subfolders) {
            context.write_error_line("Cannot perform a cyclic copy");
            return 4;
        }
        run.copy_folder(source, target, target.dos_path, false);
    } catch (const dos_error&) {
        context.write_error_line("Invalid path");
        return 4;
    }
    if (run.copied == 0 && !run.failed) {
        context.write_error_line("File not found - " + archive::upper_case(source_text));
        context.write_line("        0 File(s) copied");
        return 1;
    }
    char line[32];
    std::snprintf(line, sizeof line, "%9d File(s) copied", run.copied);
    context.write_line(line);
    return run.failed ? 4 : 0;
}

namespace {

struct tree_drawing {
    command_context& context;
    bool files = false;
    bool ascii = false;
    bool any_folder = false;

    std::string branch(bool last) const {
        if (ascii) return last ? "\\---" : "+---";
        return last ? "\u2514\u2500\u2500\u2500" : "\u251c\u2500\u2500\u2500";
    }
    std::string bar() const { return ascii ? "|   " : "\u2502   "; }

    void draw(const resolved_path& folder, const std::string& prefix) {
        if (interrupt_pending()) return;
        dos_machine& machine = context.machine;
        std::vector<matched_entry> folders;
        std::vector<matched_entry> plain;
        for (auto& entry : matching_entries(machine, joined_path(folder.dos_path, "*.*"))
                               .value_or(std::vector<matched_entry>{})) {
            (entry.is_directory ? folders : plain).push_back(std::move(entry));
        }
        if (files && !plain.empty()) {
            std::string lead = prefix + (folders.empty() ? "    " : bar());
            for (const auto& entry : plain) context.write_line(lead + entry.dos_name);
            std::string blank = lead;
            while (!blank.empty() && blank.back() == ' ') blank.pop_back();
            context.write_line(blank);
        }
        for (std::size_t k = 0; k < folders.size(); ++k) {
            bool last = k + 1 == folders.size();
            any_folder = true;
            context.write_line(prefix + branch(last) + folders[k].dos_name);
            if (is_link(folders[k].location)) continue;
            try {
                auto inner = machine.resolve(joined_path(folder.dos_path, folders[k].name), false);
                draw(inner, prefix + (last ? "    " : bar()));
            } catch (const dos_error&) {
            }
        }
    }
};

}  // namespace

// TREE [path] [/F] [/A]: the folders below the path drawn with code page 437's lines (/A: with
// ASCII), /F with each folder's files.
int tree_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view) {
    std::vector<std::string> names = plain_arguments(arguments);
    if (names.size() > 1) {
        context.write_error_line("Too many parameters - " + names[1]);
        return 1;
    }
    resolved_path folder;
    try {
        folder = context.machine.resolve_existing(names.empty() ? std::string(".") : names[0]);
    } catch (const dos_error&) {
    }
    if (!folder.exists || !folder.is_directory) {
        context.write_error_line("Invalid path - " +
                                 archive::upper_case(names.empty() ? std::string(".") : names[0]));
        return 1;
    }
    context.write_line("Directory PATH listing");
    if (auto volume = volume_lines(context.machine, folder.dos_path.front())) {
        context.write_line(volume->back().substr(1));
    }
    context.write_line(folder.dos_path);
    tree_drawing drawing{context, has_switch(arguments, "/F"), has_switch(arguments, "/A")};
    drawing.draw(folder, "");
    if (!drawing.any_folder) {
        context.write_line("No subdirectories exist");
        context.write_line("");
    }
    return 0;
}

// EDIT is not part of the machine; saying so is better than "Bad command or file name".
int edit_command(command_context& context, const std::vector<std::string>&, std::string_view) {
    context.write_error_line(
        "EDIT is not part of this DOS machine: edit the file with an editor of");
    context.write_error_line("the host, in the host folder of its drive");
    return 1;
}

}  // namespace dos
