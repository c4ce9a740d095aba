// The parts of a batch file line COMMAND.COM reads itself: the replaceable parameters and
// environment variables, and the statements IF, FOR, CALL, GOTO and SHIFT taken apart. Pure
// text work; batch_runner.cpp runs them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// "%0".."%9" (parameter shift + digit, empty past the last), "%%" as "%", "%NAME%" as the
// environment variable NAME (upper-cased; empty when unset); a lone "%" is dropped.
std::string expand_batch_line(std::string_view line, const std::vector<std::string>& parameters,
                              std::size_t shift);

// A batch file's parameters from the tail it was started with: separated by blanks, tabs,
// commas, semicolons and "=" outside double quotes, which stay in the word.
std::vector<std::string> split_batch_parameters(std::string_view tail);

// The first word of a statement (up to a blank or tab) and the rest, blanks skipped.
struct statement_words {
    std::string first;  // upper-cased
    std::string rest;
};
statement_words first_word(std::string_view statement);

// "IF [NOT] EXIST name command", "IF [NOT] ERRORLEVEL n command", "IF [NOT] s1==s2 command"
// (the text after IF); nullopt for a syntax error.
struct if_statement {
    enum class test { exist, errorlevel, equal } kind = test::equal;
    bool negated = false;
    std::string left;  // the name, the number or the first string
    int level = 0;
    std::string right;
    std::string command;
};
std::optional<if_statement> parse_if(std::string_view text);

// "FOR %V IN (set) DO command" (the text after FOR); nullopt for a syntax error.
struct for_statement {
    std::string variable;  // "%V"
    std::vector<std::string> set;
    std::string command;
};
std::optional<for_statement> parse_for(std::string_view text);

// The command with every occurrence of the variable replaced by value.
std::string substitute_variable(std::string_view command, std::string_view variable,
                                std::string_view value);

// The label a line names (":END" is "END", cut to 8 characters, upper-cased), or nullopt when
// the line is no label.
std::optional<std::string> line_label(std::string_view line);
// The label GOTO names (its first word, a leading ":" dropped), cut and upper-cased alike.
std::string goto_label(std::string_view text);

}  // namespace dos
