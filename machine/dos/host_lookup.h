// Finding a DOS name among the entries of a host folder, ignoring ASCII case, and keeping a path
// inside its drive's host folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The host name of the entry of folder that matches name: the exact spelling when present, else
// the first in byte order that matches without regard to case.
std::optional<std::string> find_host_entry(const std::filesystem::path& folder,
                                           std::string_view name);

// True when path, with every symlink followed, lies inside root (also followed).
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace dos
