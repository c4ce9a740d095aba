// Names with the wildcards * and ? in their last name, as DIR and DEL take them, matched
// against a folder's entries without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_machine.h"

namespace dos {

struct matched_entry {
    std::string name;  // the host name
    std::filesystem::path host_path;
    bool is_directory = false;
    std::uintmax_t size = 0;
};

// DOS wildcard match: "*" any run of characters, "?" one; "*.*" matches every name.
bool matches_pattern(std::string_view pattern, std::string_view name);

// The entries a path names: every entry matching a wildcard last name, or the one entry of a
// plain path (none when it does not exist). nullopt when the folder part cannot be resolved.
std::optional<std::vector<matched_entry>> matching_entries(const dos_machine& machine,
                                                           std::string_view path);

}  // namespace dos
