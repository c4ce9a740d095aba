// The command-line parser: redirections out of the line, then the command name and arguments.
#include "machine/interpreter/parsed_command_line.h"

#include <cctype>

namespace dos {

namespace {

bool is_blank(char character) {
    return character == ' ' || character == '\t';
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// line        = *( quoted / redirection / "|" / other-byte )
// quoted      = DQUOTE *( any byte but DQUOTE ) [ DQUOTE ]     ; kept in the command as it stands
// redirection = ( ">" / ">>" / "<" ) *blank name
// name        = *( any byte but blank, "/", "<", ">" )          ; may be empty: missing_name
// The last redirection of each kind wins; the other bytes, in order, are the command. A "|"
// outside quotes marks the line as a pipe (split_pipeline takes it apart).
parsed_command_line parse_command_line(std::string_view line) {
    parsed_command_line result;
    std::string command;
    std::size_t index = 0;
    bool quoted = false;
    while (index < line.size()) {
        char character = line[index];
        if (character == '"') quoted = !quoted;
        if (!quoted && character == '|') result.pipe = true;
        if (quoted || (character != '>' && character != '<')) {
            command += character;
            ++index;
            continue;
        }
        bool output = character == '>';
        bool append = output && index + 1 < line.size() && line[index + 1] == '>';
        index += append ? 2 : 1;
        while (index < line.size() && is_blank(line[index])) ++index;
        std::size_t start = index;
        while (index < line.size() && !is_blank(line[index]) && line[index] != '/' &&
               line[index] != '<' && line[index] != '>') {
            ++index;
        }
        std::string name(line.substr(start, index - start));
        if (name.empty()) result.missing_name = true;
        if (output) {
            result.output = name;
            result.append = append;
        } else {
            result.input = name;
        }
        command += ' ';  // "a>b c" leaves "a c": the name separated what stood on either side
    }
    result.command = trimmed(command);
    return result;
}

std::vector<std::string> split_pipeline(std::string_view line) {
    std::vector<std::string> commands(1);
    bool quoted = false;
    for (char character : line) {
        if (character == '"') quoted = !quoted;
        if (!quoted && character == '|') {
            commands.emplace_back();
        } else {
            commands.back() += character;
        }
    }
    return commands;
}

command_words split_command(std::string_view command, bool (*is_builtin)(std::string_view name)) {
    std::size_t letters = 0;
    while (letters < command.size() && std::isalpha(static_cast<unsigned char>(command[letters]))) {
        ++letters;
    }
    constexpr std::string_view builtin_ends = " \t/\\.,;=+";
    if (letters > 0 && is_builtin(command.substr(0, letters)) &&
        (letters == command.size() || builtin_ends.find(command[letters]) != std::string::npos)) {
        return {std::string(command.substr(0, letters)), std::string(command.substr(letters))};
    }
    std::size_t end = 0;
    while (end < command.size() && !is_blank(command[end]) && command[end] != '/') ++end;
    return {std::string(command.substr(0, end)), std::string(command.substr(end))};
}

std::vector<std::string> split_arguments(std::string_view tail) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    bool in_argument = false;
    auto finish = [&] {
        if (in_argument) arguments.push_back(current);
        current.clear();
        in_argument = false;
    };
    constexpr std::string_view separators = " \t,;=";
    for (char character : tail) {
        if (character == '"') {
            quoted = !quoted;
            in_argument = true;
        } else if (!quoted && separators.find(character) != std::string::npos) {
            finish();
        } else if (!quoted && character == '/') {
            finish();
            current = "/";
            in_argument = true;
        } else {
            current += character;
            in_argument = true;
        }
    }
    finish();
    return arguments;
}

std::vector<std::string> split_program_words(std::string_view tail) {
    std::vector<std::string> words;
    std::string current;
    bool quoted = false;
    bool in_word = false;
    for (char character : tail) {
        if (character == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && is_blank(character)) {
            if (in_word) words.push_back(std::move(current));
            current.clear();
            in_word = false;
        } else {
            current += character;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(current));
    return words;
}

}  // namespace dos
