// SET, PATH and PROMPT: the machine's DOS environment (dos_environment.h), never the host's.
#include <string>

#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/dos_environment.h"

namespace dos {

namespace {

std::string trimmed(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

// PATH's and PROMPT's text: the tail after the blanks or the "=" that may start it.
std::string setting_text(std::string_view tail) {
    std::string text = trimmed(tail);
    if (!text.empty() && text.front() == '=') text = trimmed(text.substr(1));
    return text;
}

int set_or_complain(command_context& context, std::string_view name, std::string_view value) {
    if (set_dos_variable(name, value)) return 0;
    context.write_error_line("Out of environment space");
    return 1;
}

}  // namespace

// "set" lists the environment; "set NAME=value" sets a variable (the name upper-cased, as
// COMMAND.COM keeps it) for this interpreter and what it starts; "set NAME=" removes it.
int set_command(command_context& context, const std::vector<std::string>&, std::string_view tail) {
    std::string text(tail);
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        for (const auto& variable : dos_variables()) {
            context.write_line(variable.name + "=" + variable.value);
        }
        return 0;
    }
    text.erase(0, start);
    std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        context.write_error_line("Syntax error");
        return 1;
    }
    std::string name = text.substr(0, equals);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.empty()) {
        context.write_error_line("Syntax error");
        return 1;
    }
    return set_or_complain(context, name, text.substr(equals + 1));
}

// "path" shows the search path ("No Path" without one), "path ;" clears it, "path dirs" sets
// it, upper-cased as COMMAND.COM keeps it. Programs are looked for in its folders after the
// current directory.
int path_command(command_context& context, const std::vector<std::string>&, std::string_view tail) {
    std::string text = setting_text(tail);
    if (text.empty()) {
        auto path = dos_variable_value("PATH");
        context.write_line(path ? "PATH=" + *path : std::string("No Path"));
        return 0;
    }
    if (text == ";") return set_or_complain(context, "PATH", "");
    return set_or_complain(context, "PATH", archive::upper_case(text));
}

// "prompt text" sets the prompt, "prompt" alone takes it back to $P$G.
int prompt_command(command_context& context, const std::vector<std::string>&,
                   std::string_view tail) {
    return set_or_complain(context, "PROMPT", setting_text(tail));
}

}  // namespace dos
