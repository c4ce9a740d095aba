// What each built-in command takes on its command line: the switches it knows, and the usage
// "/?" shows, in the form MS-DOS 6.22's help takes (a sentence, the syntax, then each parameter).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/interpreter/command_context.h"

namespace dos {

// True when the command line was answered before the command runs: "/?" showed the usage
// (status 0), or a switch the command does not know was refused with "Invalid switch - /X"
// (status 1). Commands whose text may hold a "/" of its own (ECHO, REM, SET, PATH, PROMPT)
// answer only a "/?" that is their whole tail.
bool answered_before_running(std::string_view name, const std::vector<std::string>& arguments,
                             std::string_view tail, command_context& context, int& status);

// The usage text of a built-in, lines ending in CR LF; empty for a name that has none.
std::string usage_of(std::string_view name);

}  // namespace dos
