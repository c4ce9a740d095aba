// Finding the host program a command name stands for: in the machine's tool folder (the
// extractors "1" to "8"), then in the current directory, then on the host PATH; the name as
// written, then with .COM, .EXE, .BAT. A name with a drive or folder is looked for there only.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "machine/dos/dos_machine.h"

namespace dos {

std::optional<std::filesystem::path> find_program(const dos_machine& machine, std::string_view name,
                                                  const std::filesystem::path& tools);

}  // namespace dos
