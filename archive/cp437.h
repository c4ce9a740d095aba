// Code page 437, the DOS character set of archive and disk names, to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "archive/extraction.h"

namespace archive {

// Every byte is a character: 0x80-0xFF map to their code page 437 letters and signs.
std::string utf8_from_cp437(std::string_view cp437);
// Characters outside code page 437 (and malformed UTF-8) become '?'.
std::string cp437_from_utf8(std::string_view utf8);
// True when the text is well-formed UTF-8 holding at least one non-ASCII character.
bool looks_like_utf8(std::string_view text);
// A name as the DOS screen (and DIR of the file written under it) shows it: code page 437
// bytes (names in UTF-8 are converted back), backslashes between folders.
std::string dos_display_name(std::string_view name, name_encoding encoding);

}  // namespace archive
