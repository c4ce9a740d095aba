// What a command runs with: the machine, and the three DOS handles (standard input, output and
// error) as host descriptors after redirection. Output lines end in CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_machine.h"

namespace dos {

struct command_context {
    dos_machine& machine;
    int input = 0;
    int output = 1;
    int error = 2;
    bool exit_requested = false;
    bool* echo_on = nullptr;  // the interpreter's echo state, for ECHO ON and ECHO OFF
    // The errno of the first write to standard output that failed (a full disk behind a
    // redirection), or 0.
    mutable int output_error = 0;

    void write(std::string_view text) const;
    void write_line(std::string_view text) const;        // text and CR LF on standard output
    void write_error_line(std::string_view text) const;  // a message and CR LF, as COMMAND.COM's
    // One line from standard input without its line end; false at the end of input, or when
    // Ctrl-C breaks the read off (see interrupts.h).
    bool read_line(std::string& line) const;
    // True, with COMMAND.COM's complaint written, when a command that needs a parameter has none.
    bool required_parameter_missing(const std::vector<std::string>& parameters) const;
};

// A built-in command: its arguments as split_arguments gives them; returns the exit code.
using builtin_command = int (*)(command_context& context, const std::vector<std::string>& arguments,
                                std::string_view tail);

}  // namespace dos
