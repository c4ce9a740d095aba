// DOS path texts taken apart: the optional drive, whether the path starts at the root, and its
// names, each checked against what DOS allows in a name (archive/dos_names.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/dos_names.h"

namespace dos {

// The device names are the DOS name rules' (archive/dos_names.h).
using archive::device_kind;
using archive::device_of_name;

struct parsed_path {
    std::optional<char> drive;       // upper case, when the path names one
    bool from_root = false;          // the path starts with "\"
    std::vector<std::string> names;  // as written; "." and ".." kept for the caller
};

// Throws dos_error(path_not_found) for an illegal name or an empty name between separators.
parsed_path parse_path(std::string_view text);

// True when name may be typed in a path: not empty, no refused character (dos_names.h), not
// ending in a blank, not only dots. Names longer than 8.3 are allowed: they reach host entries
// by their full name. "." and ".." are handled before this check.
bool is_legal_name(std::string_view name);

}  // namespace dos
