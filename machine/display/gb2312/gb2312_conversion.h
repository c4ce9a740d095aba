// GB2312 (EUC-CN) bytes to and from UTF-8 through glibc iconv, and the Unicode code point of one
// two-byte GB2312 character for glyph lookup. A character that cannot be converted is reported
// with its byte offset, never dropped or replaced.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

struct text_conversion {
    std::string text;           // the converted text; when !complete, what came before the failure
    bool complete = true;       // every character of the input was converted
    std::size_t failed_at = 0;  // byte offset in the input of the first character not converted
};

// GB2312 bytes to UTF-8. Bytes below 0x80 are ASCII; a character is two bytes of 0xA1-0xFE.
// A byte of 0x80-0xA0, a pair GB2312 does not assign or a lone first byte at the end fails.
text_conversion utf8_from_gb2312(std::string_view gb2312_text);

// UTF-8 to GB2312 bytes. A character GB2312 cannot hold, or malformed UTF-8, fails.
text_conversion gb2312_from_utf8(std::string_view utf8_text);

// The code point of the GB2312 character held by the byte pair (both 0xA1 or more); nullopt
// when either byte is out of range or GB2312 assigns no character to the pair.
std::optional<char32_t> code_point_of_gb2312_pair(unsigned char first, unsigned char second);

}  // namespace machine
