// One command line as COMMAND.COM takes it apart: the redirections of its standard input and
// output, and the command that is left, split into its name and its tail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct parsed_command_line {
    std::string command;                // the line without its redirections, blanks trimmed
    std::optional<std::string> input;   // "<" name
    std::optional<std::string> output;  // ">" or ">>" name
    bool append = false;                // the output redirection was ">>"
    bool missing_name = false;          // a redirection operator with no name after it
    bool pipe = false;                  // a "|" outside double quotes
};

parsed_command_line parse_command_line(std::string_view line);

// The commands of a pipe: the line cut at each "|" outside double quotes (one command for a
// line without one), each with its own redirections.
std::vector<std::string> split_pipeline(std::string_view line);

// The command name and the tail after it. The name ends at a blank or at one of / \ . , ; = +
// when what comes before is a built-in command's name ("cd\", "cd..", "dir/w"), else at a blank
// or "/".
struct command_words {
    std::string name;
    std::string tail;
};
command_words split_command(std::string_view command, bool (*is_builtin)(std::string_view name));

// The tail's arguments: separated by blanks, tabs, commas, semicolons and "="; a "/" starts a
// switch of its own ("c:\x/d" is "c:\x" and "/d"); double quotes keep blanks in an argument.
std::vector<std::string> split_arguments(std::string_view tail);

// A program's words, as a DOS program's start-up code reads its command tail: separated by
// blanks and tabs outside double quotes, the quotes themselves dropped ("a b" is one word, ""
// an empty one).
std::vector<std::string> split_program_words(std::string_view tail);

}  // namespace dos
