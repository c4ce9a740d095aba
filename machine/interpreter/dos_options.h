// The host-side options of the program "dos", answered before any machine is set up: "--help"
// and "--version" as host tools have them, and "/?" as COMMAND.COM has it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dos {

// The text to print and the exit code when the arguments ask for help or the version;
// nullopt for a command line the interpreter runs.
struct option_answer {
    std::string text;
    int exit_code = 0;
};
std::optional<option_answer> answer_dos_options(const std::vector<std::string>& arguments);

}  // namespace dos
