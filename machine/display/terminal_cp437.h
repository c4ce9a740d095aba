// Code page 437 as Unicode: the standard graphic mapping, with 0x01-0x1F and 0x7F shown as their
// symbols and 0x00 as a blank, and the way back for typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The UTF-8 form of the code page 437 byte.
std::string_view cp437_to_utf8(std::uint8_t code);
// The code page 437 byte of a Unicode code point, if it has one (0x20-0x7E map to themselves).
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);
