// The command interpreter: one command line at a time (redirections, a drive change, a built-in
// command, a program or a batch file), the statements IF, FOR and CALL, batch files run line by
// line, and the interactive prompt (edited as DOSKEY edits it when its input is a terminal).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_machine.h"
#include "machine/interpreter/command_context.h"
#include "machine/interpreter/line_editor.h"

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
    // A batch file being run: its lines, its parameters (%0 its name) and the line next run.
    struct batch_frame {
        std::vector<std::string> lines;
        std::vector<std::string> parameters;
        std::size_t shift = 0;
        std::size_t next = 0;
    };

    // IF, FOR, CALL, GOTO and SHIFT; any other statement is a command line.
    int run_statement(std::string_view line);
    int run_if(std::string_view text);
    int run_for(std::string_view text);
    int run_redirected(std::string_view line);
    // One command of a line with its redirections; a piped descriptor (or -1) stands for
    // standard input or output unless the command redirects it itself.
    int run_piped(std::string_view line, int piped_input, int piped_output);
    int run_command(std::string_view command, command_context& context);
    // Runs the batch file (or, without CALL from within one, puts it in that one's place).
    int start_batch(const std::filesystem::path& file, std::vector<std::string> parameters);
    int run_batch(std::vector<std::string> lines, std::vector<std::string> parameters);
    void go_to(std::string_view label);
    // Ctrl-C while a batch file runs: "Terminate batch job (Y/N)?".
    void ask_terminate();
    std::string prompt_text() const;

    dos_machine& machine_;
    std::filesystem::path tools_;
    bool exit_requested_ = false;
    bool echo_on_ = true;
    int errorlevel_ = 0;  // the exit code of the last program
    bool calling_ = false;
    bool in_for_ = false;
    bool terminating_ = false;  // the batch files running are ending
    batch_frame* batch_ = nullptr;
    int batch_depth_ = 0;
    line_editor editor_;
};

}  // namespace dos
