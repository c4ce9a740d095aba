// DIR [path or pattern] [/P] [/W] [/A[[:]attributes]] [/O[[:]order]] [/S] [/B] [/L]: the
// listing in MS-DOS 6.22's layout.
//
//   (blank line)
//    Volume in drive C has no label
//    Volume Serial Number is 1A2B-3C4D
//    Directory of C:\GAMES
//   (blank line)
//   .            <DIR>         12-25-26   1:07a
//   ..           <DIR>         12-25-26   1:07a
//   README   TXT         1,234 12-25-26  11:40p
//           3 file(s)          1,234 bytes
//                        123,456,789 bytes free
//
// Names are the 8.3 DOS names (aliases for the others) in their columns, sorted by name unless
// /O orders them; the count takes folders too, as MS-DOS's does. A last name without an
// extension is that name with any extension ("dir a" is "dir a.*"). /W shows five names a line
// ("[GAMES]" for a folder), /P waits for a key after each screenful, /B shows the names alone
// (with /S each with its full path), /L in lower case. /S lists each folder below that holds a
// match under a heading of its own, every folder followed by its summary and a blank line, and
// ends with "Total files listed:" and the sums. Without /A hidden and system files are left out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "machine/dos/drive_descriptors.h"
#include "machine/dos/error_words.h"
#include "machine/dos/file_attributes.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/drive_volume.h"
#include "machine/interpreter/file_patterns.h"
#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

// Counted in calls to pager::line, headings and summary included, not in lines wrapped by the
// terminal.
constexpr int lines_per_page = 23;

// Works from the right, so an inserted comma never shifts a position still to come: 1234567
// becomes 1234,567 and then 1,234,567. Up to three digits stay as they are.
std::string with_thousands(std::uintmax_t number) {
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte letter takes
// one column.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// Pads to a width in characters; longer text is returned whole, never cut.
std::string padded(std::string text, std::size_t width) {
    std::size_t count = character_count(text);
    if (count < width) text.append(width - count, ' ');
    return text;
}

// Measures bytes, which is enough for the digits and commas it is given here.
std::string right_aligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "12-25-26   1:07a": month, day, two-digit year, then the hour without a leading zero.
std::string date_and_time(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    // Midnight and noon both become 12; 13 becomes 1.
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
    return text;
}

// A leading dot does not start an extension: ".PROFILE" is all base, and "A.B.C" splits at the
// last dot into "A.B" and "C". extension_of must keep the same rule, or parts of a name would be
// lost or shown twice.
std::string base_of(const std::string& dos_name) {
    if (dos_name == "." || dos_name == "..") return dos_name;
    std::size_t dot = dos_name.rfind('.');
    return dot == std::string::npos || dot == 0 ? dos_name : dos_name.substr(0, dot);
}

std::string extension_of(const std::string& dos_name) {
    if (dos_name == "." || dos_name == "..") return "";
    std::size_t dot = dos_name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : dos_name.substr(dot + 1);
}

// The name takes 8+1+3 columns and the middle field 15 in both forms, so dates line up for folders
// and files alike.
std::string long_line(const matched_entry& entry) {
    std::string line =
        padded(base_of(entry.dos_name), 8) + " " + padded(extension_of(entry.dos_name), 3);
    line += entry.is_directory ? std::string(" <DIR>         ")
                               : " " + right_aligned(with_thousands(entry.size), 13) + " ";
    return line + date_and_time(entry.modified);
}

std::string wide_name(const matched_entry& entry) {
    return entry.is_directory ? "[" + entry.dos_name + "]" : entry.dos_name;
}

// A failed stat gives 0, so the entry is still listed, dated at the epoch.
std::time_t modified_time(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

// Writes the listing's lines, pausing after each screenful when asked to.
struct pager {
    command_context& context;
    bool pause;
    std::string folder;
    int lines = 0;
    // Once set, line() writes nothing more, so callers can go on without testing it.
    bool stopped = false;

    void line(const std::string& text) {
        if (stopped) return;
        if (pause && lines == lines_per_page) {
            context.write("Press any key to continue . . .");
            char key = 0;
            // An interrupted read is retried unless Ctrl-C is pending. End of input or a read
            // error counts as a key, so the listing cannot hang there.
            while (::read(context.input, &key, 1) < 0 && errno == EINTR) {
                if (interrupt_pending()) {  // Ctrl-C: the listing ends here
                    stopped = true;
                    context.write_line("");
                    return;
                }
            }
            context.write_line("");
            context.write_line("");
            context.write_line("(continuing " + folder + ")");
            // The "(continuing ...)" line already takes one line of the new page.
            lines = 1;
        }
        context.write_line(text);
        ++lines;
    }
};

struct dir_options {
    std::string path = ".";
    bool wide = false;
    bool pause = false;
    bool bare = false;
    bool subfolders = false;
    bool lower = false;
    std::string attributes = "-H-S";  // each letter wanted, "-" before one: not wanted
    std::string order;                // the keys of /O, "-" before one reverses it
    attribute_table table;            // the hidden, system and archive attributes
};

// Reads the line's switches; false, with MS-DOS's complaint written, for a value it refuses.
bool read_options(command_context& context, const std::vector<std::string>& arguments,
                  dir_options& options) {
    for (const auto& argument : arguments) {
        if (!is_switch(argument)) {
            if (!argument.empty()) options.path = argument;
            continue;
        }
        std::string upper = archive::upper_case(argument);
        bool negated = upper.size() > 2 && upper[1] == '-';
        char letter = upper[negated ? 2 : 1];
        std::string value = upper.substr(2);
        if (!value.empty() && value.front() == ':') value.erase(0, 1);
        switch (letter) {
            case 'W':
                options.wide = !negated;
                break;
            case 'P':
                options.pause = !negated;
                break;
            case 'B':
                options.bare = !negated;
                break;
            case 'S':
                options.subfolders = !negated;
                break;
            case 'L':
                options.lower = !negated;
                break;
            case 'A':
                if (value.find_first_not_of("DRHSA-") != std::string::npos) {
                    context.write_error_line("Parameter value not allowed - " + value);
                    return false;
                }
                options.attributes = negated ? "-H-S" : value;
                break;
            case 'O':
                if (value.find_first_not_of("NEDSG-") != std::string::npos) {
                    context.write_error_line("Parameter value not allowed - " + value);
                    return false;
                }
                options.order = negated ? "" : value.empty() ? std::string("GN") : value;
                break;
            default:
                break;
        }
    }
    return true;
}

// The attributes an entry has, as DIR /A and ATTRIB name them.
bool has_attribute(const matched_entry& entry, char letter, const attribute_table& table) {
    switch (letter) {
        case 'D':
            return entry.is_directory;
        case 'R':
            return entry.read_only;
        case 'A':
            return table.of(entry.host_path, entry.is_directory).archive;
        case 'H':
            return table.of(entry.host_path, entry.is_directory).hidden;
        case 'S':
            return table.of(entry.host_path, entry.is_directory).system;
        default:
            return false;
    }
}

bool wanted(const dir_options& options, const matched_entry& entry) {
    bool negated = false;
    for (char letter : options.attributes) {
        if (letter == '-') {
            negated = true;
            continue;
        }
        if (has_attribute(entry, letter, options.table) == negated) return false;
        negated = false;
    }
    return true;
}

// Sorts the entries by the keys of /O, the first key first; entries equal in all keep their
// order (by name).
void sort_entries(const std::string& order, std::vector<matched_entry>& entries) {
    if (order.empty()) return;
    std::stable_sort(
        entries.begin(), entries.end(), [&](const matched_entry& one, const matched_entry& other) {
            bool reversed = false;
            for (char key : order) {
                if (key == '-') {
                    reversed = true;
                    continue;
                }
                int compared = 0;
                switch (key) {
                    case 'N':
                        compared = base_of(one.dos_name).compare(base_of(other.dos_name));
                        break;
                    case 'E':
                        compared = extension_of(one.dos_name).compare(extension_of(other.dos_name));
                        break;
                    case 'D':
                        compared = one.modified < other.modified   ? -1
                                   : one.modified > other.modified ? 1
                                                                   : 0;
                        break;
                    case 'S':
                        compared = one.size < other.size ? -1 : one.size > other.size ? 1 : 0;
                        break;
                    case 'G':
                        compared = one.is_directory == other.is_directory ? 0
                                   : one.is_directory                     ? -1
                                                                          : 1;
                        break;
                    default:
                        break;
                }
                if (reversed) compared = -compared;
                reversed = false;
                if (compared != 0) return compared < 0;
            }
            return false;
        });
}

std::string shown(const dir_options& options, std::string text) {
    if (!options.lower) return text;
    for (char& character : text) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character + 32);
    }
    return text;
}

// What the listing has found so far, over all folders.
struct listing_totals {
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    std::size_t folders_listed = 0;
};

std::string summary_line(std::size_t files, std::uintmax_t bytes) {
    char summary[96];
    std::snprintf(summary, sizeof summary, "%9zu file(s) %14s bytes", files,
                  with_thousands(bytes).c_str());
    return summary;
}

// The entries of one folder the pattern names, with "." and ".." where DOS shows them.
std::vector<matched_entry> folder_entries(const dos_machine& machine, const resolved_path& folder,
                                          const std::string& pattern, const dir_options& options) {
    std::string separator = folder.dos_path.back() == '\\' ? "" : "\\";
    auto matches = matching_entries(machine, folder.dos_path + separator + pattern);
    std::vector<matched_entry> entries;
    if (!matches) return entries;
    bool root = folder.dos_path.size() == 3;
    if (!root && !options.bare && has_wildcards(pattern)) {
        for (const char* dots : {".", ".."}) {
            if (!matches_pattern(pattern, dots)) continue;
            fs::path where =
                std::string(dots) == "." ? folder.host_path : folder.host_path.parent_path();
            matched_entry entry{dots, dots, where, true, 0, modified_time(where), {}};
            if (wanted(options, entry)) entries.push_back(std::move(entry));
        }
    }
    std::size_t dots = entries.size();
    for (auto& entry : *matches) {
        if (wanted(options, entry)) entries.push_back(std::move(entry));
    }
    std::vector<matched_entry> rest(entries.begin() + static_cast<long>(dots), entries.end());
    sort_entries(options.order, rest);
    entries.resize(dots);
    entries.insert(entries.end(), rest.begin(), rest.end());
    return entries;
}

// True when the entry is itself a link, asked of its folder reached from the drive's root.
bool is_link(const drive_location& where) {
    auto entry = open_entry_folder(where, false);
    struct stat status {};
    return !entry || entry->name.empty() ||
           ::fstatat(entry->folder.get(), entry->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
           S_ISLNK(status.st_mode);
}

// Lists one folder (and with /S those below it) into out.
void list_folder(const dos_machine& machine, const resolved_path& folder,
                 const std::string& pattern, const dir_options& options, pager& out,
                 listing_totals& totals) {
    if (out.stopped || interrupt_pending()) return;
    auto entries = folder_entries(machine, folder, pattern, options);
    std::string separator = folder.dos_path.back() == '\\' ? "" : "\\";
    if (!entries.empty()) {
        out.folder = folder.dos_path;
        ++totals.folders_listed;
        if (!options.bare && options.subfolders) {
            out.line(" Directory of " + folder.dos_path);
            out.line("");
        }
        std::uintmax_t bytes = 0;
        std::string row;
        int in_row = 0;
        for (const auto& entry : entries) {
            bytes += entry.size;
            if (options.bare) {
                out.line(shown(options, options.subfolders
                                            ? folder.dos_path + separator + entry.dos_name
                                            : entry.dos_name));
            } else if (!options.wide) {
                std::string line = long_line(entry);
                out.line(shown(options, line.substr(0, 12)) + line.substr(12));
            } else {
                row += padded(shown(options, wide_name(entry)), 16);
                if (++in_row == 5) {
                    while (!row.empty() && row.back() == ' ') row.pop_back();
                    out.line(row);
                    row.clear();
                    in_row = 0;
                }
            }
        }
        if (!row.empty()) {
            while (row.back() == ' ') row.pop_back();
            out.line(row);
        }
        if (!options.bare) {
            out.line(summary_line(entries.size(), bytes));
            if (options.subfolders) out.line("");
        }
        totals.files += entries.size();
        totals.bytes += bytes;
    }
    if (!options.subfolders) return;
    auto below = matching_entries(machine, folder.dos_path + separator + "*.*");
    if (!below) return;
    for (const auto& entry : *below) {
        if (!entry.is_directory) continue;
        try {
            auto inner = machine.resolve(folder.dos_path + separator + entry.name, false);
            // A link is listed as an entry but never entered, so a loop of links ends.
            if (!inner.exists || !inner.is_directory || is_link(inner.location)) continue;
            list_folder(machine, inner, pattern, options, out, totals);
        } catch (const dos_error&) {
        }
    }
}

}  // namespace

int directory_command(command_context& context, const std::vector<std::string>& arguments,
                      std::string_view) {
    dir_options options;
    if (!read_options(context, arguments, options)) return 1;
    options.table = attribute_table::read(context.machine.machine_directory());
    const std::string& path = options.path;
    dos_machine& machine = context.machine;
    resolved_path folder;
    std::string pattern = "*.*";
    try {
        auto resolved = has_wildcards(path) ? resolved_path{} : machine.resolve(path);
        if (resolved.device == device_kind::none && resolved.exists && resolved.is_directory) {
            folder = resolved;
        } else {
            folder = machine.resolve_existing(folder_part(path));
            std::size_t last = path.find_last_of("\\:");
            pattern = last == std::string::npos ? path : path.substr(last + 1);
            // A name with no extension is the name with any ("dir a" lists A.*), unless it is
            // a file of its own.
            bool plain_file = resolved.exists && resolved.device == device_kind::none;
            if (pattern.find('.') == std::string::npos && !plain_file) pattern += ".*";
        }
    } catch (const dos_error& error) {
        context.write_error_line(error.kind() == error_kind::invalid_drive
                                     ? interpreter_words(error)
                                     : std::string("Invalid directory"));
        return 1;
    }
    if (!folder.is_directory) {
        context.write_error_line("Invalid directory");
        return 1;
    }

    pager out{context, options.pause, folder.dos_path};
    if (!options.bare) {
        out.line("");
        auto volume = volume_lines(machine, folder.dos_path.front());
        if (volume) {
            for (const auto& line : *volume) out.line(line);
        }
        if (!options.subfolders) {
            out.line(" Directory of " + folder.dos_path);
            out.line("");
        }
    }
    listing_totals totals;
    list_folder(machine, folder, pattern, options, out, totals);
    if (totals.folders_listed == 0) {
        context.write_error_line("File not found");
        return 1;
    }
    if (options.bare) return 0;
    if (options.subfolders) {
        out.line("Total files listed:");
        out.line(summary_line(totals.files, totals.bytes));
    }
    std::error_code error;
    auto space = fs::space(folder.host_path, error);
    char summary[96];
    std::snprintf(summary, sizeof summary, "%17s %14s bytes free", "",
                  with_thousands(error ? 0 : space.available).c_str());
    out.line(summary);
    return 0;
}

}  // namespace dos
