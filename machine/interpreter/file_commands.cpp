// COPY, DEL and TYPE: the file commands, over paths resolved through the machine and reached
// from their drive's root at the moment of use.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "machine/dos/drive_descriptors.h"
#include "machine/dos/error_words.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/file_copy.h"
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

// COPY's words: the sources (joined by "+", with blanks around it or not) and the target, and
// whether /A or /B was given (the last one counts).
struct copy_words {
    std::vector<std::string> sources;
    std::vector<std::string> rest;  // the target, and any word after it
    bool joined = false;            // several sources named with "+"
    char mode = 0;                  // 'A', 'B' or 0
};

copy_words read_copy_words(const std::vector<std::string>& arguments) {
    copy_words words;
    std::vector<std::string> groups;
    bool pending_plus = false;
    for (const auto& argument : arguments) {
        if (is_switch(argument)) {
            std::string upper = archive::upper_case(argument);
            if (upper == "/A" || upper == "/B") words.mode = upper[1];
            continue;
        }
        if (!groups.empty() && (pending_plus || (!argument.empty() && argument.front() == '+'))) {
            groups.back() += "+" + argument;
        } else {
            groups.push_back(argument);
        }
        pending_plus = !argument.empty() && argument.back() == '+';
    }
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (k > 0) {
            words.rest.push_back(groups[k]);
            continue;
        }
        std::string part;
        for (char character : groups[k] + "+") {
            if (character != '+') {
                part += character;
            } else if (!part.empty() || groups[k].find('+') == std::string::npos) {
                words.sources.push_back(part);
                part.clear();
            }
        }
        words.joined = words.sources.size() > 1;
    }
    return words;
}

// Keeps the terminal's Ctrl-Z a character while the console is copied (it would stop the
// interpreter otherwise), as DOS reads it: the end of the text.
class console_end_of_file {
  public:
    explicit console_end_of_file(int input) : input_(input) {
        if (::tcgetattr(input_, &saved_) != 0) return;
        termios changed = saved_;
        changed.c_cc[VSUSP] = _POSIX_VDISABLE;
        active_ = ::tcsetattr(input_, TCSANOW, &changed) == 0;
    }
    ~console_end_of_file() {
        if (active_) ::tcsetattr(input_, TCSANOW, &saved_);
    }
    console_end_of_file(const console_end_of_file&) = delete;
    console_end_of_file& operator=(const console_end_of_file&) = delete;

  private:
    int input_;
    termios saved_{};
    bool active_ = false;
};

bool names_console(const dos_machine& machine, const std::string& name) {
    try {
        return machine.resolve(name).device == device_kind::console;
    } catch (const dos_error&) {
        return false;
    }
}

// Writes the sources to standard output ("copy a.txt con").
int copy_to_console(command_context& context, const std::vector<copy_source>& sources, bool text) {
    char buffer[65536];
    for (const auto& source : sources) {
        host_descriptor input(source.console >= 0 ? -1 : open_beneath(source.location, O_RDONLY));
        int from = source.console >= 0 ? source.console : input.get();
        if (from < 0) return errno;
        bool ended = false;
        while (!ended && context.output_error == 0) {
            ssize_t count = read_some(from, buffer, source.console >= 0 ? 1 : sizeof buffer);
            if (count < 0) return errno;
            if (count == 0) break;
            std::size_t kept = static_cast<std::size_t>(count);
            if (text || source.console >= 0) {
                if (const void* end = std::memchr(buffer, 0x1A, kept)) {
                    kept = static_cast<std::size_t>(static_cast<const char*>(end) - buffer);
                    ended = true;
                }
            }
            context.write({buffer, kept});
        }
    }
    return context.output_error;
}

}  // namespace

// COPY source [target]: a file, the files a wildcard matches, or a folder's files, into a
// folder, onto a file, or to names a wildcard target makes from each source's. Several sources
// onto one file ("a+b c", or a wildcard onto a file) are joined one after the other; with no
// target, files named with "+" are joined into the first. Joined files are text (/A) unless /B
// is given; a single file is copied binary unless /A is given. CON as the source is the
// keyboard up to its Ctrl-Z; as the target, the screen. A target is overwritten without a
// question. With wildcards or "+" the name of each file copied is shown. A target ending in
// "\" is a folder, which must exist.
int copy_command(command_context& context, const std::vector<std::string>& all_arguments,
                 std::string_view) {
    copy_words words = read_copy_words(all_arguments);
    if (words.sources.empty()) return copy_failed(context, "Required parameter missing", 0);
    if (words.rest.size() > 1) {
        return copy_failed(context, "Too many parameters - " + words.rest[1], 0);
    }
    dos_machine& machine = context.machine;
    const bool target_given = !words.rest.empty();
    const bool into_first = words.joined && !target_given;
    const std::string target_text = target_given ? words.rest[0]
                                    : into_first ? words.sources[0]
                                                 : std::string(".");
    std::vector<matched_entry> sources;
    std::vector<bool> from_console;
    bool show_names = words.joined;
    for (const auto& name : words.sources) {
        if (names_console(machine, name)) {
            sources.push_back({});
            from_console.push_back(true);
            continue;
        }
        auto found = copy_sources(machine, name);
        if (found.empty())
            return copy_failed(context, "File not found - " + archive::upper_case(name), 0);
        show_names = show_names || has_wildcards(name) || found.size() > 1;
        for (auto& file : found) {
            sources.push_back(std::move(file));
            from_console.push_back(false);
        }
    }
    const bool console_source =
        std::find(from_console.begin(), from_console.end(), true) != from_console.end();
    auto source_of = [&](std::size_t k) {
        return from_console[k] ? copy_source{{}, context.input} : copy_source{sources[k].location};
    };

    if (names_console(machine, target_text) && target_given) {
        std::vector<copy_source> all;
        for (std::size_t k = 0; k < sources.size(); ++k) all.push_back(source_of(k));
        if (copy_to_console(context, all, words.mode == 'A') != 0) return 1;
        report_copied(context, static_cast<int>(sources.size()));
        return 0;
    }

    resolved_path target;
    bool pattern_target = has_wildcards(target_text);
    try {
        target = machine.resolve(pattern_target ? folder_part(target_text) : target_text);
    } catch (const dos_error& error) {
        if (error.kind() == error_kind::invalid_drive) {
            return copy_failed(context, interpreter_words(error), 0);
        }
        return copy_failed(context,
                           !target_given
                               ? std::string("File creation error")
                               : "File creation error - " + archive::upper_case(target_text),
                           0);
    }
    if (target.device == device_kind::nul) {
        report_copied(context, words.joined ? 1 : static_cast<int>(sources.size()));
        return 0;
    }
    if (target.device != device_kind::none) return copy_failed(context, "File creation error", 0);
    bool into_folder = target.exists && target.is_directory;
    if (!pattern_target && target_text.ends_with('\\') && !into_folder) {
        // A name ending in "\" is a folder: one that is not there is never made a file.
        return copy_failed(context, "Invalid directory", 0);
    }
    if ((pattern_target || !target_given) && !into_folder && !into_first) {
        // The folder to copy into is gone (a removed current directory).
        return copy_failed(context,
                           !target_given
                               ? std::string("File creation error")
                               : "File creation error - " + archive::upper_case(target_text),
                           0);
    }

    // Each source with the file it goes to; several sources onto one file are joined.
    std::vector<std::pair<std::vector<copy_source>, drive_location>> copies;
    if (into_folder && !words.joined) {
        std::string pattern = last_name(target_text);
        for (std::size_t k = 0; k < sources.size(); ++k) {
            const auto& source = sources[k];
            std::string name = from_console[k]  ? std::string("CON")
                               : pattern_target ? apply_target_pattern(pattern, source.dos_name)
                                                : source.name;
            copies.push_back({{source_of(k)}, file_in_folder(machine, target, name)});
        }
    } else {
        std::vector<copy_source> joined;
        for (std::size_t k = 0; k < sources.size(); ++k) joined.push_back(source_of(k));
        drive_location onto = target.location;
        if (into_folder) {
            const auto& first = sources.front();
            onto = file_in_folder(machine, target, from_console.front() ? "CON" : first.name);
        }
        copies.push_back({joined, onto});
    }
    // Joined files and the keyboard are text unless /B is given; a single file is binary unless
    // /A is given.
    const bool several = copies.size() == 1 && copies.front().first.size() > 1;
    const bool text = words.mode == 'A' || (words.mode == 0 && (several || console_source));

    int copied = 0;
    for (const auto& [from, to] : copies) {
        bool onto_itself = false;
        for (std::size_t k = 0; k < from.size(); ++k) {
            // Joining onto the first source appends to it: its old bytes are read first.
            if (from[k].console < 0 && same_file(from[k].location, to) &&
                !(from.size() > 1 && k == 0)) {
                onto_itself = true;
            }
        }
        if (show_names) {
            for (const auto& source : from)
                context.write_line(
                    source.console >= 0
                        ? std::string("CON")
                        : archive::upper_case(source.location.below.filename().string()));
        }
        if (onto_itself) {
            if (copies.size() == 1)
                return copy_failed(context, "File cannot be copied onto itself", copied);
            context.write_error_line("File cannot be copied onto itself");
            continue;
        }
        int failure = 0;
        if (console_source) {
            console_end_of_file keyboard(context.input);
            failure = copy_file_bytes(from, to, text);
        } else {
            failure = copy_file_bytes(from, to, text);
        }
        if (failure) {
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

// DEL's one file name or pattern and its /P; false, with MS-DOS's complaint written, when the
// line holds a switch DEL does not know or a second name.
bool delete_arguments(command_context& context, const std::vector<std::string>& arguments,
                      std::string& name, bool& ask_each) {
    bool named = false;
    for (const auto& argument : arguments) {
        if (is_switch(argument)) {
            if (archive::upper_case(argument) != "/P") {
                context.write_error_line("Invalid switch - " + archive::upper_case(argument));
                return false;
            }
            ask_each = true;
        } else if (named) {
            context.write_error_line("Too many parameters - " + archive::upper_case(argument));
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

// TYPE name: the file's bytes as they stand, up to its first Ctrl-Z.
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
        context.write_error_line("File not found - " + archive::upper_case(arguments[0]));
        return 1;
    }
    host_descriptor input(open_beneath(file.location, O_RDONLY));
    char buffer[65536];
    ssize_t count = 0;
    while (input.valid() && !interrupt_pending() && context.output_error == 0 &&
           ((count = ::read(input.get(), buffer, sizeof buffer)) > 0 ||
            (count < 0 && errno == EINTR))) {
        if (count <= 0) continue;
        // A text file ends at its first Ctrl-Z.
        const void* end_of_file = std::memchr(buffer, 0x1A, static_cast<std::size_t>(count));
        if (end_of_file) count = static_cast<const char*>(end_of_file) - buffer;
        context.write({buffer, static_cast<std::size_t>(count)});
        if (end_of_file) break;
    }
    return 0;
}

}  // namespace dos
