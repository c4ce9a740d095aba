// The machine's DOS environment, as SET shows it: COMSPEC, PATH and PROMPT and what the user
// set, names upper-cased, in the order they were first set. It is the interpreter's, not the
// host's: host variables are never shown nor changed by SET, PATH or PROMPT, and the programs
// the machine starts get the host's environment as it is, with this one in DOSENVIRONMENT, so
// that an interpreter they start takes it up (a child's changes are its own, as under
// COMMAND.COM).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct dos_variable {
    std::string name;
    std::string value;
};

// From DOSENVIRONMENT when this process was started with one, else COMSPEC=C:\COMMAND.COM,
// PATH=C:\DOS and PROMPT=$P$G.
std::vector<dos_variable> dos_variables();
std::optional<std::string> dos_variable_value(std::string_view name);
// Sets the variable (the name upper-cased), an empty value removes it; false when the
// environment would pass its room (32 KB, "Out of environment space").
bool set_dos_variable(std::string_view name, std::string_view value);

// DOSENVIRONMENT's value for these variables: "NAME=value" lines, with '%', the control
// characters and DEL written %HH; and back (lines that are no setting are passed over).
std::string encoded_environment(const std::vector<dos_variable>& variables);
std::vector<dos_variable> decoded_environment(std::string_view text);

// The prompt's text for a PROMPT value, its codes ($P, $G, $D ...) as MS-DOS 6.22 reads them.
struct prompt_facts {
    std::string current_directory;  // "C:\GAMES"
};
std::string expanded_prompt(std::string_view prompt, const prompt_facts& facts);

}  // namespace dos
