// Finding the host program a command name stands for: in the machine's tool folder (the
// extractors "1" to "8"), then in the current directory, then in the folders of the machine's
// PATH (dos_path_setting, DOS folders between ";"), then on the host PATH; the name as
// written, then with .COM, .EXE, .BAT. A name with a drive or folder is looked for there only.
// A last name written with a trailing dot and no extension ("1.") is the bare name ("1"), as
// everywhere in DOS paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "machine/dos/dos_machine.h"

namespace dos {

// The name a program is searched and started under: the written name without such a dot.
std::string program_name(std::string_view written);

std::optional<std::filesystem::path> find_program(const dos_machine& machine, std::string_view name,
                                                  const std::filesystem::path& tools,
                                                  std::string_view dos_path_setting = {});

}  // namespace dos
