// DIR [path or pattern] [/W] [/P]: the listing in MS-DOS 6.22's layout.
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
// Names are the 8.3 DOS names (aliases for the others) in their columns, sorted as DOS shows
// them; the count takes folders too, as MS-DOS's does. /W shows five names a line ("[GAMES]" for
// a folder), /P waits for a key after each screenful.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "machine/dos/error_words.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/drive_volume.h"
#include "machine/interpreter/file_patterns.h"
#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

constexpr int lines_per_page = 23;

std::string with_thousands(std::uintmax_t number) {
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

std::string padded(std::string text, std::size_t width) {
    std::size_t count = character_count(text);
    if (count < width) text.append(width - count, ' ');
    return text;
}

std::string right_aligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "12-25-26   1:07a": month, day, two-digit year, then the hour without a leading zero.
std::string date_and_time(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
    return text;
}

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
    bool stopped = false;

    void line(const std::string& text) {
        if (stopped) return;
        if (pause && lines == lines_per_page) {
            context.write("Press any key to continue . . .");
            char key = 0;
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
            lines = 1;
        }
        context.write_line(text);
        ++lines;
    }
};

}  // namespace

int directory_command(command_context& context, const std::vector<std::string>& arguments,
                      std::string_view) {
    std::string path = ".";
    bool wide = false;
    bool pause = false;
    for (const auto& argument : arguments) {
        std::string upper = upper_case(argument);
        if (upper == "/W") {
            wide = true;
        } else if (upper == "/P") {
            pause = true;
        } else if (!is_switch(argument) && !argument.empty()) {
            path = argument;
        }
    }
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
    std::string separator = folder.dos_path.back() == '\\' ? "" : "\\";
    auto matches = matching_entries(machine, folder.dos_path + separator + pattern);
    if (!matches) {
        context.write_error_line("Invalid directory");
        return 1;
    }
    bool root = folder.dos_path.size() == 3;
    std::vector<matched_entry> entries;
    if (!root && !has_wildcards(pattern) && pattern != "*.*") {
        // A plain name: only that entry.
    } else if (!root) {
        for (const char* dots : {".", ".."}) {
            if (!matches_pattern(pattern, dots)) continue;
            fs::path where =
                std::string(dots) == "." ? folder.host_path : folder.host_path.parent_path();
            entries.push_back({dots, dots, where, true, 0, modified_time(where), {}});
        }
    }
    entries.insert(entries.end(), matches->begin(), matches->end());

    pager out{context, pause, folder.dos_path};
    out.line("");
    auto volume = volume_lines(machine, folder.dos_path.front());
    if (volume) {
        for (const auto& line : *volume) out.line(line);
    }
    out.line(" Directory of " + folder.dos_path);
    out.line("");
    if (entries.empty()) {
        context.write_error_line("File not found");
        return 1;
    }
    std::uintmax_t bytes = 0;
    std::string row;
    int in_row = 0;
    for (const auto& entry : entries) {
        bytes += entry.size;
        if (!wide) {
            out.line(long_line(entry));
            continue;
        }
        row += padded(wide_name(entry), 16);
        if (++in_row == 5) {
            while (!row.empty() && row.back() == ' ') row.pop_back();
            out.line(row);
            row.clear();
            in_row = 0;
        }
    }
    if (!row.empty()) {
        while (row.back() == ' ') row.pop_back();
        out.line(row);
    }
    std::error_code error;
    auto space = fs::space(folder.host_path, error);
    char summary[96];
    std::snprintf(summary, sizeof summary, "%9zu file(s) %14s bytes", entries.size(),
                  with_thousands(bytes).c_str());
    out.line(summary);
    std::snprintf(summary, sizeof summary, "%17s %14s bytes free", "",
                  with_thousands(error ? 0 : space.available).c_str());
    out.line(summary);
    return 0;
}

}  // namespace dos
