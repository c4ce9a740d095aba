// The host-side options of the program "dos", answered before any machine is set up: "--help"
// and "--version" as host tools have them, "/?" as COMMAND.COM has it, and a usage error for
// any other first argument than "/C".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dos {

// The text to print and the exit code when the arguments ask for help or the version, or are
// not a command line the interpreter takes (exit code 2, the text for the standard error);
// nullopt for a command line the interpreter runs: none (the prompt), or "/C LINE".
struct option_answer {
    std::string text;
    int exit_code = 0;
    bool on_standard_error = false;
};
std::optional<option_answer> answer_dos_options(const std::vector<std::string>& arguments);

}  // namespace dos
