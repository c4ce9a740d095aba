// The command interpreter: one command line at a time (redirections, a drive change, a built-in
// command or a program), and the interactive prompt.
#pragma once

#include <filesystem>
#include <string_view>

#include "machine/dos/dos_machine.h"
#include "machine/interpreter/command_context.h"

namespace dos {

class interpreter {
  public:
    // tools: the folder of the machine's own programs (the extractors "1" to "8").
    interpreter(dos_machine& machine, std::filesystem::path tools);

    // Runs one line on the standard handles 0, 1 and 2; returns its exit code.
    int run_line(std::string_view line);
    // Shows the prompt ("C:\>") and runs lines from standard input until EXIT or its end.
    int run_interactive();
    bool exit_requested() const { return exit_requested_; }

  private:
    int run_redirected(std::string_view line);
    int run_command(std::string_view command, command_context& context);

    dos_machine& machine_;
    std::filesystem::path tools_;
    bool exit_requested_ = false;
    bool echo_on_ = true;
};

}  // namespace dos
