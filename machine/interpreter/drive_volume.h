// What DIR and VOL say about a drive: its (absent) label and its serial number, made from the
// host folder that holds the drive's root, so it stays the same from run to run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/dos/dos_machine.h"

namespace dos {

// "XXXX-XXXX" from the host folder's path (FNV-1a over its bytes, as eight hex digits).
std::string volume_serial(const std::filesystem::path& host_folder);

// " Volume in drive C has no label" and " Volume Serial Number is XXXX-XXXX"; nullopt for a
// drive that is not there.
std::optional<std::vector<std::string>> volume_lines(const dos_machine& machine, char drive);

}  // namespace dos
