// The DOS environment of this interpreter process, DOSENVIRONMENT's form, and the prompt's codes.
//
// DOSENVIRONMENT = *( setting LF )
// setting        = name "=" value     ; name: no "="; both with %HH for '%', bytes 0-31 and 127
#include "machine/interpreter/dos_environment.h"

#include <stdlib.h>

#include <cstdio>
#include <ctime>

#include "machine/dos/dos_path.h"
#include "machine/dos/state_file.h"

namespace dos {

namespace {

constexpr std::size_t environment_room = 32768;

std::vector<dos_variable>& table() {
    static std::vector<dos_variable> variables = [] {
        const char* handed = std::getenv("DOSENVIRONMENT");
        if (handed) return decoded_environment(handed);
        return std::vector<dos_variable>{
            {"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\DOS"}, {"PROMPT", "$P$G"}};
    }();
    return variables;
}

}  // namespace

std::string encoded_environment(const std::vector<dos_variable>& variables) {
    std::string text;
    for (const auto& variable : variables) {
        text += escaped_field(variable.name) + "=" + escaped_field(variable.value) + "\n";
    }
    return text;
}

std::vector<dos_variable> decoded_environment(std::string_view text) {
    std::vector<dos_variable> variables;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::size_t equals = line.find('=');
        if (equals == 0 || equals == std::string_view::npos) continue;
        std::string name = archive::upper_case(unescaped_field(line.substr(0, equals)));
        std::string value = unescaped_field(line.substr(equals + 1));
        if (value.empty() || name.find('=') != std::string::npos) continue;
        bool known = false;
        for (auto& variable : variables) {
            if (variable.name == name) {
                variable.value = value;
                known = true;
            }
        }
        if (!known) variables.push_back({name, value});
    }
    return variables;
}

std::vector<dos_variable> dos_variables() {
    return table();
}

std::optional<std::string> dos_variable_value(std::string_view name) {
    std::string upper = archive::upper_case(name);
    for (const auto& variable : table()) {
        if (variable.name == upper) return variable.value;
    }
    return std::nullopt;
}

bool set_dos_variable(std::string_view name, std::string_view value) {
    std::vector<dos_variable> changed = table();
    std::string upper = archive::upper_case(name);
    bool found = false;
    for (auto variable = changed.begin(); variable != changed.end(); ++variable) {
        if (variable->name != upper) continue;
        found = true;
        if (value.empty()) {
            changed.erase(variable);
        } else {
            variable->value = value;
        }
        break;
    }
    if (!found && !value.empty()) changed.push_back({upper, std::string(value)});
    std::size_t size = 0;
    for (const auto& variable : changed) size += variable.name.size() + variable.value.size() + 2;
    if (size > environment_room) return false;
    table() = std::move(changed);
    ::setenv("DOSENVIRONMENT", encoded_environment(table()).c_str(), 1);
    return true;
}

std::string expanded_prompt(std::string_view prompt, const prompt_facts& facts) {
    std::string out;
    for (std::size_t at = 0; at < prompt.size(); ++at) {
        if (prompt[at] != '$') {
            out += prompt[at];
            continue;
        }
        if (++at == prompt.size()) break;
        std::timespec now{};
        std::tm local{};
        char text[64];
        switch (std::toupper(static_cast<unsigned char>(prompt[at]))) {
            case 'Q':
                out += '=';
                break;
            case '$':
                out += '$';
                break;
            case 'G':
                out += '>';
                break;
            case 'L':
                out += '<';
                break;
            case 'B':
                out += '|';
                break;
            case 'E':
                out += '\x1B';
                break;
            case '_':
                out += "\r\n";
                break;
            case 'H':
                out += "\b \b";
                break;
            case 'P':
                out += facts.current_directory;
                break;
            case 'N':
                out += facts.current_directory.substr(0, 1);
                break;
            case 'V':
                out += "MS-DOS Version 6.22";
                break;
            case 'T':
            case 'D': {
                std::timespec_get(&now, TIME_UTC);
                ::localtime_r(&now.tv_sec, &local);
                static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
                if (std::toupper(static_cast<unsigned char>(prompt[at])) == 'T') {
                    std::snprintf(text, sizeof text, "%2d:%02d:%02d.%02d", local.tm_hour,
                                  local.tm_min, local.tm_sec,
                                  static_cast<int>(now.tv_nsec / 10000000));
                } else {
                    std::snprintf(text, sizeof text, "%s %02d-%02d-%04d", days[local.tm_wday % 7],
                                  local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
                }
                out += text;
                break;
            }
            default:
                break;  // a code MS-DOS does not know shows nothing
        }
    }
    return out;
}

}  // namespace dos
