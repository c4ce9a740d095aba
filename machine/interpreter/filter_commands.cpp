// MORE, FIND and SORT: the machine's own filters, reading standard input (a pipe's or a
// redirection's) or the files named, as text up to a Ctrl-Z, and writing CR LF lines. They are
// built in, so a host program of those names is never run in their place.
//
// FIND's line:  FIND [/V] [/C] [/N] [/I] "string" [file ...]   (in the string "" is one ")
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "machine/dos/drive_descriptors.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

constexpr int lines_per_screen = 24;

// The text of a descriptor up to its end or its first Ctrl-Z; false when Ctrl-C broke it off.
bool read_text(int input, std::string& text) {
    char buffer[65536];
    while (true) {
        if (interrupt_pending()) return false;
        ssize_t count = ::read(input, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return true;
        std::string_view got(buffer, static_cast<std::size_t>(count));
        std::size_t end = got.find('\x1A');
        text.append(got.substr(0, end));
        if (end != std::string_view::npos) return true;
    }
}

// The lines of a text, without their line ends (CR LF or LF); a last line without one counts.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The text of a file named on the line; false with "File not found - NAME" written.
bool read_named_file(command_context& context, const std::string& name, std::string& text,
                     const char* prefix) {
    resolved_path file;
    try {
        file = context.machine.resolve_existing(name);
    } catch (const dos_error&) {
    }
    if (file.device == device_kind::nul) return true;
    host_descriptor input(file.exists && !file.is_directory && file.device == device_kind::none
                              ? open_beneath(file.location, O_RDONLY)
                              : -1);
    if (!input.valid()) {
        context.write_error_line(std::string(prefix) + "File not found - " +
                                 archive::upper_case(name));
        return false;
    }
    return read_text(input.get(), text);
}

// One key from the keyboard, the interpreter's own standard input (a terminal read a key at a
// time, unechoed); false at its end or on Ctrl-C.
bool read_keyboard_key() {
    termios saved{};
    bool terminal = ::tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(0, TCSANOW, &raw);
    }
    char key = 0;
    ssize_t count = 0;
    while ((count = ::read(0, &key, 1)) < 0 && errno == EINTR && !interrupt_pending()) {
    }
    if (terminal) ::tcsetattr(0, TCSANOW, &saved);
    return count == 1;
}

}  // namespace

// MORE [file]: the text a screenful at a time, "-- More --" after each, going on at a key of
// the keyboard (standard input when that is not the text itself). At the keyboard's end the
// rest is shown without waiting.
int more_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view) {
    std::string text;
    bool keyboard = context.input != 0;
    if (!arguments.empty()) {
        if (!read_named_file(context, arguments[0], text, "")) return 1;
        keyboard = true;
    } else if (!read_text(context.input, text)) {
        return 1;
    }
    int shown = 0;
    for (const auto& line : lines_of(text)) {
        if (interrupt_pending()) return 1;
        if (keyboard && shown == lines_per_screen) {
            context.write("-- More --");
            keyboard = read_keyboard_key();
            context.write_line("");
            if (interrupt_pending()) return 1;
            shown = 0;
        }
        context.write_line(line);
        ++shown;
    }
    return 0;
}

// FIND: the lines holding the string (/V those without it), /C their count alone, /N each
// with its number ("[3]line"), /I without regard to case. Of a file the lines come after
// "---------- NAME". Exit code 0 when a line was found, 1 when none, 2 for a fault of the line.
int find_command(command_context& context, const std::vector<std::string>&, std::string_view tail) {
    bool invert = false, count_only = false, numbers = false, any_case = false;
    std::string wanted;
    bool have_string = false;
    std::vector<std::string> files;
    for (std::size_t at = 0; at < tail.size();) {
        char character = tail[at];
        if (character == ' ' || character == '\t') {
            ++at;
        } else if (character == '/') {
            char letter =
                at + 1 < tail.size()
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(tail[at + 1])))
                    : 0;
            if (letter == 'V') invert = true;
            if (letter == 'C') count_only = true;
            if (letter == 'N') numbers = true;
            if (letter == 'I') any_case = true;
            at += 2;
        } else if (character == '"' && !have_string) {
            ++at;
            while (at < tail.size()) {
                if (tail[at] == '"' && at + 1 < tail.size() && tail[at + 1] == '"') {
                    wanted += '"';
                    at += 2;
                } else if (tail[at] == '"') {
                    ++at;
                    break;
                } else {
                    wanted += tail[at++];
                }
            }
            have_string = true;
        } else {
            std::size_t end = tail.find_first_of(" \t/", at);
            std::string name(tail.substr(at, end == std::string_view::npos ? end : end - at));
            if (!name.empty() && name.front() == '"') name = name.substr(1);
            if (!name.empty() && name.back() == '"') name.pop_back();
            if (!have_string) {
                context.write_error_line("FIND: Parameter format not correct");
                return 2;
            }
            files.push_back(name);
            at = end == std::string_view::npos ? tail.size() : end;
        }
    }
    if (!have_string) {
        context.write_error_line("FIND: Parameter format not correct");
        return 2;
    }
    auto folded = [&](std::string text) {
        if (any_case) text = archive::upper_case(text);
        return text;
    };
    const std::string needle = folded(wanted);
    bool found_any = false;
    auto search = [&](const std::string& text, const std::string* name) {
        std::size_t count = 0;
        std::size_t number = 0;
        std::vector<std::string> shown;
        for (const auto& line : lines_of(text)) {
            ++number;
            bool holds = folded(line).find(needle) != std::string::npos;
            if (holds == invert) continue;
            ++count;
            if (!count_only) {
                shown.push_back(numbers ? "[" + std::to_string(number) + "]" + line : line);
            }
        }
        found_any = found_any || count > 0;
        if (name) {
            std::string heading = "---------- " + archive::upper_case(*name);
            context.write_line("");
            context.write_line(count_only ? heading + ": " + std::to_string(count) : heading);
        } else if (count_only) {
            context.write_line(std::to_string(count));
        }
        for (const auto& line : shown) context.write_line(line);
    };
    if (files.empty()) {
        std::string text;
        if (!read_text(context.input, text)) return 2;
        search(text, nullptr);
    }
    bool failed = false;
    for (const auto& name : files) {
        std::string text;
        if (!read_named_file(context, name, text, "")) {
            failed = true;
            continue;
        }
        search(text, &name);
    }
    if (failed && !found_any) return 2;
    return found_any ? 0 : 1;
}

// SORT [/R] [/+n] [file]: the lines in order without regard to case (/R reversed), compared
// from column n on (/+n, the first is 1); equal lines keep their order.
int sort_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view) {
    bool reverse = false;
    std::size_t column = 1;
    std::string file;
    for (const auto& argument : arguments) {
        std::string upper = archive::upper_case(argument);
        if (upper == "/R") {
            reverse = true;
        } else if (upper.starts_with("/+")) {
            std::string digits = upper.substr(2);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
                digits.size() > 5 || std::stoul(digits) == 0) {
                context.write_error_line("Invalid parameter - " + argument);
                return 1;
            }
            column = std::stoul(digits);
        } else if (!is_switch(argument)) {
            file = argument;
        }
    }
    std::string text;
    if (!file.empty()) {
        if (!read_named_file(context, file, text, "")) return 1;
    } else if (!read_text(context.input, text)) {
        return 1;
    }
    std::vector<std::string> lines = lines_of(text);
    auto key = [&](const std::string& line) {
        return line.size() < column ? std::string() : archive::upper_case(line.substr(column - 1));
    };
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const std::string& one, const std::string& other) {
                         return reverse ? key(other) < key(one) : key(one) < key(other);
                     });
    for (const auto& line : lines) context.write_line(line);
    return 0;
}

}  // namespace dos
