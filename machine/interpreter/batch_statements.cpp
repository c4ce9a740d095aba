// Batch file lines taken apart as COMMAND.COM takes them. Grammar (keywords in any case):
//
//   line       = [blanks] ( ":" label | ["@"] statement )
//   parameter  = "%" digit | "%%" | "%" name "%"            (replaced before anything else)
//   if         = "IF" blanks ["NOT" blanks] condition blanks command
//   condition  = "EXIST" blanks word | "ERRORLEVEL" blanks digits | string [blanks] "=="
//                [blanks] string              (string: no blanks; compared case-sensitively)
//   for        = "FOR" blanks "%" char blanks "IN" blanks "(" set ")" blanks "DO" blanks command
//   set        = items separated by blanks, tabs, commas and semicolons
//   goto       = "GOTO" blanks [":"] label           (labels compared on 8 characters)
#include "machine/interpreter/batch_statements.h"

#include <cctype>
#include <cstdlib>

#include "archive/dos_names.h"
#include "machine/interpreter/dos_environment.h"

namespace dos {

namespace {

bool is_blank(char character) {
    return character == ' ' || character == '\t';
}

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view trim(std::string_view text) {
    text = skip_blanks(text);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The word at the start (up to a blank) and what follows it, blanks skipped.
std::string_view take_word(std::string_view& text) {
    text = skip_blanks(text);
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    std::string_view word = text.substr(0, end);
    text = skip_blanks(text.substr(end));
    return word;
}

std::string label_name(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    return archive::upper_case(text.substr(0, std::min<std::size_t>(end, 8)));
}

}  // namespace

std::string expand_batch_line(std::string_view line, const std::vector<std::string>& parameters,
                              std::size_t shift) {
    std::string out;
    for (std::size_t index = 0; index < line.size(); ++index) {
        if (line[index] != '%') {
            out += line[index];
            continue;
        }
        if (index + 1 >= line.size()) break;
        const char next = line[index + 1];
        if (next == '%') {
            out += '%';
            ++index;
        } else if (next >= '0' && next <= '9') {
            std::size_t number = shift + static_cast<std::size_t>(next - '0');
            if (number < parameters.size()) out += parameters[number];
            ++index;
        } else {
            std::size_t close = line.find('%', index + 1);
            if (close == std::string_view::npos) continue;  // a lone "%" is dropped
            std::string name = archive::upper_case(line.substr(index + 1, close - index - 1));
            if (auto value = dos_variable_value(name)) out += *value;
            index = close;
        }
    }
    return out;
}

std::vector<std::string> split_batch_parameters(std::string_view tail) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (char character : tail) {
        if (!quoted &&
            (is_blank(character) || character == ',' || character == ';' || character == '=')) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        if (character == '"') quoted = !quoted;
        word += character;
        in_word = true;
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

statement_words first_word(std::string_view statement) {
    std::string_view rest = statement;
    std::string first = archive::upper_case(take_word(rest));
    return {std::move(first), std::string(rest)};
}

std::optional<if_statement> parse_if(std::string_view text) {
    if_statement statement;
    std::string_view rest = skip_blanks(text);
    std::string_view save = rest;
    if (archive::upper_case(take_word(rest)) == "NOT") {
        statement.negated = true;
    } else {
        rest = save;
    }
    save = rest;
    std::string keyword = archive::upper_case(take_word(rest));
    if (keyword == "EXIST" || keyword == "ERRORLEVEL") {
        std::string_view operand = take_word(rest);
        if (operand.empty()) return std::nullopt;
        statement.left = std::string(operand);
        if (keyword == "EXIST") {
            statement.kind = if_statement::test::exist;
        } else {
            statement.kind = if_statement::test::errorlevel;
            if (operand.size() > 3) return std::nullopt;
            for (char digit : operand) {
                if (!std::isdigit(static_cast<unsigned char>(digit))) return std::nullopt;
            }
            statement.level = std::atoi(statement.left.c_str());
        }
    } else {
        rest = save;
        std::size_t equals = rest.find("==");
        if (equals == std::string_view::npos) return std::nullopt;
        std::string_view left = trim(rest.substr(0, equals));
        if (left.empty() || left.find_first_of(" \t") != std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(equals + 2);
        std::string_view right = take_word(rest);
        if (right.empty()) return std::nullopt;
        statement.left = std::string(left);
        statement.right = std::string(right);
    }
    statement.command = std::string(trim(rest));
    if (statement.command.empty()) return std::nullopt;
    return statement;
}

std::optional<for_statement> parse_for(std::string_view text) {
    for_statement statement;
    std::string_view rest = text;
    std::string_view variable = take_word(rest);
    if (variable.size() != 2 || variable[0] != '%' || variable[1] == '%') return std::nullopt;
    statement.variable = std::string(variable);
    if (archive::upper_case(take_word(rest)) != "IN") return std::nullopt;
    if (rest.empty() || rest.front() != '(') return std::nullopt;
    std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string item;
    for (char character : rest.substr(1, close - 1)) {
        if (is_blank(character) || character == ',' || character == ';') {
            if (!item.empty()) statement.set.push_back(std::move(item));
            item.clear();
        } else {
            item += character;
        }
    }
    if (!item.empty()) statement.set.push_back(std::move(item));
    rest = rest.substr(close + 1);
    if (archive::upper_case(take_word(rest)) != "DO") return std::nullopt;
    statement.command = std::string(trim(rest));
    if (statement.command.empty()) return std::nullopt;
    return statement;
}

std::string substitute_variable(std::string_view command, std::string_view variable,
                                std::string_view value) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = command.find(variable); at != std::string_view::npos;
         at = command.find(variable, start)) {
        out += command.substr(start, at - start);
        out += value;
        start = at + variable.size();
    }
    out += command.substr(start);
    return out;
}

std::optional<std::string> line_label(std::string_view line) {
    line = skip_blanks(line);
    if (line.empty() || line.front() != ':') return std::nullopt;
    return label_name(line.substr(1));
}

std::string goto_label(std::string_view text) {
    text = skip_blanks(text);
    if (!text.empty() && text.front() == ':') text.remove_prefix(1);
    return label_name(text);
}

}  // namespace dos
