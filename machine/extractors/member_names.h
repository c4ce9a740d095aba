// The rules that turn an archive's member name into a safe relative path under the target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace extractors {

struct member_path {
    std::vector<std::string> components;  // folders then the member's own name, never empty
    std::string refusal;                  // why the name is refused; empty when accepted
};

// Splits a UTF-8 name at '/' and '\'. Refused: absolute names, drive letters ("C:..."),
// "..", control characters, DOS device names (CON, NUL.TXT, ...), components too long for the
// host, and names with nothing left.
// Empty and "." components are dropped.
member_path safe_member_path(std::string_view utf8_name);

}  // namespace extractors
