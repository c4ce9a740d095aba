// Archive and member comments, which ACE stores compressed inside their headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace archive::ace {

// The comment's text; nothing when its bits are damaged.
std::optional<std::string> unpack_comment(std::string_view packed);

}  // namespace archive::ace
