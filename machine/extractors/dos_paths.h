// Where the DOS paths of a tool's command line are on the host.
#pragma once

#include <filesystem>
#include <string>

namespace extractors {

// The host path of a DOS path (drive, substitutions, current directory); empty with problem
// set when the machine has no such place.
std::filesystem::path host_path_of(const std::string& dos_path, std::string& problem);

}  // namespace extractors
