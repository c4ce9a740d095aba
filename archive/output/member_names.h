// The rules that turn an archive's member name into a safe relative path under the target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archive::output {

struct member_path {
    std::vector<std::string> components;  // folders then the member's own name, never empty
    std::string refusal;                  // why the name is refused; empty when accepted
};

// Splits a UTF-8 name at '/' and '\'. Refused: absolute names, drive letters ("C:..."),
// "..", control characters, DOS device names (CON, NUL.TXT, ...), components too long for the
// host, and names with nothing left.
// Empty and "." components are dropped.
member_path safe_member_path(std::string_view utf8_name);

// The name a file or folder takes when its own is taken, number 2, 3, ...: a file's number goes
// before its extension ("README.2.TXT", "NOTES.2"), a folder's at the end ("GAME.ZIP.2"). A dot
// that starts the name begins no extension.
std::string numbered_name(std::string_view name, unsigned number, bool folder);

}  // namespace archive::output
