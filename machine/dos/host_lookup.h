// Finding a DOS name among the entries of a host folder, by name in any case or by alias, and
// keeping a path inside its drive's host folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The host name of the entry of folder that matches name: the exact spelling when present, else
// the first in byte order that matches without regard to case, else the entry whose DOS name
// (its alias, see dos_names.h) it is.
std::optional<std::string> find_host_entry(const std::filesystem::path& folder,
                                           std::string_view name);

// The entries of a folder, stopping quietly at a host error (never throws).
std::vector<std::filesystem::directory_entry> folder_entries(const std::filesystem::path& folder);

// True when path, with every symlink followed, lies inside root (also followed).
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace dos
