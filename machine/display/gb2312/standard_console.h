// The process's own standard input and output used as a line console, the way a DOS program
// reads a typed line: on a terminal the terminal itself echoes and edits the line (so the user's
// input method works); a pipe is read the same way, line by line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace machine {

// Writes UTF-8 text to standard output at once (unbuffered).
void write_standard_output(std::string_view utf8_text);

// Reads one line from standard input without its line end ("\n", or "\r\n"); nullopt when the
// input has ended before any byte of a line. On a terminal the line is read in the terminal's
// own line mode with echo, whatever mode the terminal was left in, and that mode is restored.
std::optional<std::string> read_standard_input_line();

bool standard_input_is_terminal();

// One key from standard input, waiting at most wait_milliseconds: on a terminal one byte as
// typed, without echo and without waiting for Enter; from a pipe the next byte. ended is set once
// the input has ended, when no key can come any more.
struct console_key {
    bool ended = false;
    std::optional<char> byte;
};
console_key read_standard_input_key(int wait_milliseconds);
// Drops keys typed on a terminal and not yet read; a pipe is left as it is.
void discard_standard_input_keys();

}  // namespace machine
