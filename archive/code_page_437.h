// Code page 437, the DOS character set, as Unicode: the standard graphic mapping (0x01-0x1F and
// 0x7F shown as their symbols, 0x00 as a blank), the way back, and UTF-8 for the code points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace archive {

// The code point the byte shows as on a DOS screen.
char32_t code_point_of_cp437(std::uint8_t code);
// The byte of a typed or named character, if the page has one: 0x20-0x7E are themselves, the
// others come from the upper half 0x80-0xFF (the control symbols do not map back).
std::optional<std::uint8_t> cp437_of_code_point(char32_t code_point);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace archive
