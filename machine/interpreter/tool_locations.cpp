// The executable's own folder from /proc/self/exe, and the machine's programs beside it.
#include "machine/interpreter/tool_locations.h"

#include <system_error>

namespace dos {

std::filesystem::path executable_directory() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error);
    return executable.parent_path();
}

std::filesystem::path interpreter_program() {
    return (executable_directory() / ".." / "bin" / "dos").lexically_normal();
}

std::filesystem::path tool_directory() {
    return (executable_directory() / ".." / "libexec" / ZOKI_TOOL_FOLDER_NAME).lexically_normal();
}

}  // namespace dos
