// COPY, DEL and TYPE: the file commands, over paths resolved through the machine and reached
// from their drive's root at the moment of use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "machine/dos/drive_descriptors.h"
#include "machine/dos/error_words.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/file_patterns.h"
#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

void report_copied(command_context& context, int count) {
    char line[32];
    std::snprintf(line, sizeof line, "%9d File(s) copied", count);
    context.write_line(line);
}

// A new file of a name no other entry has, in folder: a descriptor and the name, or -1.
int make_temporary_file(int folder, std::string& name) {
    static std::mt19937 numbers{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(numbers()));
        name = std::string(".copy.") + suffix;
        int file = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0 || errno != EEXIST) return file;
    }
    errno = EEXIST;
    return -1;
}

// Copies the sources, one after the other, into a temporary file beside the target, renamed
// over it when complete, so that a failed copy never leaves a half-written target. One source's
// copy keeps its date and time, as DOS keeps them; files joined into one have the time of the
// copy. Each is reached from its drive's root as it is opened. An errno, or 0.
int copy_file_bytes(const std::vector<drive_location>& sources, const drive_location& target) {
    auto folder = open_entry_folder(target, false);
    if (!folder) return errno;
    if (folder->name.empty()) return EISDIR;
    std::string temporary;
    int output = make_temporary_file(folder->folder.get(), temporary);
    if (output < 0) return errno;
    int error = 0;
    char buffer[65536];
    for (const auto& source : sources) {
        int input = open_beneath(source, O_RDONLY);
        if (input < 0) {
            error = errno;
            break;
        }
        while (error == 0) {
            if (interrupt_pending()) error = EINTR;  // Ctrl-C at the prompt: the copy stops
            if (error != 0) break;
            ssize_t count = ::read(input, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) error = errno;
            if (count <= 0) break;
            for (ssize_t done = 0; done < count && error == 0;) {
                ssize_t written =
                    ::write(output, buffer + done, static_cast<std::size_t>(count - done));
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0)
                    error = written < 0 ? errno : ENOSPC;
                else
                    done += written;
            }
        }
        struct stat status {};
        if (error == 0 && sources.size() == 1 && ::fstat(input, &status) == 0) {
            const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
            if (::futimens(output, times) != 0) error = errno;
        }
        ::close(input);
        if (error != 0) break;
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(output, 0666 & ~mask) != 0 && error == 0) error = errno;
    if (::close(output) != 0 && error == 0) error = errno;
    const int at = folder->folder.get();
    if (error == 0 && ::renameat(at, temporary.c_str(), at, folder->name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) ::unlinkat(at, temporary.c_str(), 0);
    return error;
}

// True when both name the same file (a link followed while it stays inside its drive).
bool same_file(const drive_location& first, const drive_location& second) {
    host_descriptor one(open_beneath(first, O_PATH));
    host_descriptor other(open_beneath(second, O_PATH));
    struct stat one_status {};
    struct stat other_status {};
    return one.valid() && other.valid() && ::fstat(one.get(), &one_status) == 0 &&
           ::fstat(other.get(), &other_status) == 0 && one_status.st_dev == other_status.st_dev &&
           one_status.st_ino == other_status.st_ino;
}

std::string last_name(const std::string& path) {
    std::size_t last = path.find_last_of("\\:");
    return last == std::string::npos ? path : path.substr(last + 1);
}

// The host file a name of a folder stands for: an entry it names in any case or by alias, else
// a new file of that name.
drive_location file_in_folder(const dos_machine& machine, const resolved_path& folder,
                              const std::string& name) {
    try {
        std::string separator = folder.dos_path.back() == '\\' ? "" : "\\";
        auto existing = machine.resolve(folder.dos_path + separator + name);
        if (existing.exists && !existing.is_directory) return existing.location;
    } catch (const dos_error&) {
    }
    return {folder.location.root, folder.location.below / name};
}

int copy_failed(command_context& context, const std::string& message, int copied) {
    context.write_error_line(message);
    report_copied(context, copied);
    return 1;
}

// The files a COPY source names: the file, every file a wildcard matches, or every file of a
// folder. Empty when there is none.
std::vector<matched_entry> copy_sources(const dos_machine& machine, const std::string& path) {
    std::string pattern = path;
    try {
        if (!has_wildcards(path)) {
            auto resolved = machine.resolve_existing(path);
            if (resolved.device != device_kind::none) return {};
            if (resolved.is_directory) pattern = resolved.dos_path + "\\*.*";
        }
    } catch (const dos_error&) {
        return {};
    }
    std::vector<matched_entry> files;
    for (auto& entry : matching_entries(machine, pattern).value_or(std::vector<matched_entry>{})) {
        if (!entry.is_directory) files.push_back(std::move(entry));
    }
    return files;
}

}  // namespace

// COPY source [target]: a file, the files a wildcard matches, or a folder's files, into a
// folder, onto a file (several sources are joined one after the other, as MS-DOS does), or to
// names a wildcard target makes from each source's. A target is overwritten silently; switches
// are ignored. With wildcards the name of each file copied is shown. A target ending in "\" is a
// folder, which must exist.
int copy_command(command_context& context, const std::vector<std::string>& all_arguments,
                 std::string_view) {
    std::vector<std::string> arguments;
    for (const auto& argument : all_arguments) {
        if (!is_switch(argument)) arguments.push_back(argument);
    }
    if (arguments.empty()) return copy_failed(context, "Required parameter missing", 0);
    if (arguments.size() > 2) {
        return copy_failed(context, "Too many parameters - " + arguments[2], 0);
    }
    dos_machine& machine = context.machine;
    const std::string target_text = arguments.size() == 2 ? arguments[1] : std::string(".");
    std::vector<matched_entry> sources = copy_sources(machine, arguments[0]);
    if (sources.empty())
        return copy_failed(context, "File not found - " + upper_case(arguments[0]), 0);
    bool show_names = has_wildcards(arguments[0]) || sources.size() > 1;

    resolved_path target;
    bool pattern_target = has_wildcards(target_text);
    try {
        target = machine.resolve(pattern_target ? folder_part(target_text) : target_text);
    } catch (const dos_error& error) {
        if (error.kind() == error_kind::invalid_drive) {
            return copy_failed(context, interpreter_words(error), 0);
        }
        return copy_failed(context,
                           arguments.size() == 1
                               ? std::string("File creation error")
                               : "File creation error - " + upper_case(target_text),
                           0);
    }
    if (target.device == device_kind::nul) {
        report_copied(context, static_cast<int>(sources.size()));
        return 0;
    }
    if (target.device != device_kind::none) return copy_failed(context, "File creation error", 0);
    bool into_folder = target.exists && target.is_directory;
    if (!pattern_target && target_text.ends_with('\\') && !into_folder) {
        // A name ending in "\" is a folder: one that is not there is never made a file.
        return copy_failed(context, "Invalid directory", 0);
    }
    if ((pattern_target || arguments.size() == 1) && !into_folder) {
        // The folder to copy into is gone (a removed current directory).
        return copy_failed(context,
                           arguments.size() == 1
                               ? std::string("File creation error")
                               : "File creation error - " + upper_case(target_text),
                           0);
    }

    // Each source with the file it goes to; several sources onto one file are joined.
    std::vector<std::pair<std::vector<drive_location>, drive_location>> copies;
    if (into_folder) {
        std::string pattern = last_name(target_text);
        for (const auto& source : sources) {
            std::string name =
                pattern_target ? apply_target_pattern(pattern, source.dos_name) : source.name;
            copies.push_back({{source.location}, file_in_folder(machine, target, name)});
        }
    } else {
        std::vector<drive_location> joined;
        for (const auto& source : sources) joined.push_back(source.location);
        copies.push_back({joined, target.location});
    }

    int copied = 0;
    for (const auto& [from, to] : copies) {
        bool onto_itself = false;
        for (const auto& source : from) {
            if (same_file(source, to)) onto_itself = true;
        }
        if (show_names) {
            for (const auto& source : from)
                context.write_line(upper_case(source.below.filename().string()));
        }
        if (onto_itself) {
            if (copies.size() == 1)
                return copy_failed(context, "File cannot be copied onto itself", copied);
            context.write_error_line("File cannot be copied onto itself");
            continue;
        }
        if (int failure = copy_file_bytes(from, to)) {
            if (failure == EINTR) {
                report_copied(context, copied);
                return 1;
            }
            return copy_failed(context,
                               kind_of_errno(failure) == error_kind::disk_full
                                   ? std::string(words_of(error_kind::disk_full).interpreter)
                                   : std::string("File creation error"),
                               copied);
        }
        ++copied;
    }
    report_copied(context, copied);
    return copied == static_cast<int>(copies.size()) ? 0 : 1;
}

namespace {

// True when the answer read from standard input is Y; the end of input is No.
bool answered_yes(command_context& context) {
    std::string answer;
    bool answered = context.read_line(answer);
    context.write_line("");
    std::size_t first = answer.find_first_not_of(" \t");
    return answered && first != std::string::npos && (answer[first] == 'y' || answer[first] == 'Y');
}

// True when the user answers Y to DEL's question for a whole folder.
bool confirmed_delete_all(command_context& context) {
    context.write_line("All files in directory will be deleted!");
    context.write("Are you sure (Y/N)?");
    return answered_yes(context);
}

// DEL's one file specification and its /P; false, with MS-DOS's complaint written, when the
// line holds a switch DEL does not know or a second name.
bool delete_arguments(command_context& context, const std::vector<std::string>& arguments,
                      std::string& name, bool& ask_each) {
    bool named = false;
    for (const auto& argument : arguments) {
        if (is_switch(argument)) {
            if (upper_case(argument) != "/P") {
                context.write_error_line("Invalid switch - " + upper_case(argument));
                return false;
            }
            ask_each = true;
        } else if (named) {
            context.write_error_line("Too many parameters - " + upper_case(argument));
            return false;
        } else {
            name = argument;
            named = true;
        }
    }
    if (!named) context.write_error_line("Required parameter missing");
    return named;
}

}  // namespace

// DEL name [/P]: files, with * and ? in the last name as MS-DOS reads them; a folder is its
// files ("del games" is "del games\*.*"), and deleting every file of a folder asks first. /P
// asks for each file instead.
int delete_command(command_context& context, const std::vector<std::string>& arguments,
                   std::string_view) {
    std::string argument;
    bool ask_each = false;
    if (!delete_arguments(context, arguments, argument, ask_each)) return 1;
    std::string pattern = argument;
    try {
        if (!argument.empty() && !has_wildcards(argument)) {
            auto resolved = context.machine.resolve(argument);
            if (resolved.exists && resolved.is_directory) {
                pattern = resolved.dos_path + (resolved.dos_path.back() == '\\' ? "*.*" : "\\*.*");
            }
        }
    } catch (const dos_error&) {
    }
    auto matches = argument.empty() ? std::nullopt : matching_entries(context.machine, pattern);
    if (!matches) {
        context.write_error_line(argument.empty() ? "File not found" : "Path not found");
        return 1;
    }
    if (!ask_each && has_wildcards(pattern) && matches_every_name(last_name(pattern)) &&
        !confirmed_delete_all(context)) {
        return 0;
    }
    std::string folder;
    try {
        folder = context.machine.resolve_existing(folder_part(pattern)).dos_path;
        if (folder.back() != '\\') folder += '\\';
    } catch (const dos_error&) {
    }
    bool refused = false;
    bool any_file = false;
    for (const auto& match : *matches) {
        if (match.is_directory) continue;
        any_file = true;
        if (interrupt_pending()) break;  // Ctrl-C at a question: no further file is asked for
        if (ask_each) {
            context.write(folder + match.dos_name + ",    Delete (Y/N)?");
            if (!answered_yes(context)) continue;
        }
        if (unlink_beneath(match.location) != 0) {
            context.write_error_line("Access denied - " + match.dos_name);
            refused = true;
        }
    }
    if (!any_file) {
        context.write_error_line("File not found");
        return 1;
    }
    return refused ? 1 : 0;
}

// TYPE name: the file's bytes as they stand.
int type_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view) {
    if (context.required_parameter_missing(arguments)) return 1;
    resolved_path file;
    try {
        file = context.machine.resolve_existing(arguments[0]);
    } catch (const dos_error&) {
    }
    if (file.device == device_kind::nul) return 0;
    if (!file.exists || file.is_directory || file.device != device_kind::none) {
        context.write_error_line("File not found - " + upper_case(arguments[0]));
        return 1;
    }
    host_descriptor input(open_beneath(file.location, O_RDONLY));
    char buffer[65536];
    ssize_t count = 0;
    while (input.valid() && !interrupt_pending() && context.output_error == 0 &&
           ((count = ::read(input.get(), buffer, sizeof buffer)) > 0 ||
            (count < 0 && errno == EINTR))) {
        if (count > 0) context.write({buffer, static_cast<std::size_t>(count)});
    }
    return 0;
}

}  // namespace dos
