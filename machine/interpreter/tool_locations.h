// Where the machine's own programs live, relative to the running executable, so that the build
// tree (build/<preset>/bin, build/<preset>/libexec/zokisuite) and the installed tree agree.
#pragma once

#include <filesystem>

namespace dos {

// The folder of the running executable.
std::filesystem::path executable_directory();
// The interpreter program "dos": <executable folder>/../bin/dos.
std::filesystem::path interpreter_program();
// The machine's tool folder with the extractors "1" to "8": <executable
// folder>/../libexec/zokisuite.
std::filesystem::path tool_directory();

}  // namespace dos
