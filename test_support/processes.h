// Running programs from tests: directly (fork and exec, no shell between) with the output
// captured, or as a shell command line; shell quoting; finding a program on PATH.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct program_result {
    int exit_code = -1;  // 128 + the signal's number when a signal ended it
    std::string output;  // standard output and standard error together
};

// Runs a program (found on PATH when the name has no '/') with these arguments and the standard
// input empty, in `directory` when one is given.
program_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory = {});

// The text as one single-quoted shell word, quotes inside it kept.
std::string shell_quoted(const std::string& text);
// Runs a shell command line and gives what it wrote on its standard output.
std::string command_output(const std::string& command);
// Whether the shell finds the program on PATH.
bool have_program(const std::string& name);

}  // namespace test_support
