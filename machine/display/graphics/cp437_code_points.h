// Code page 437 as Unicode, the standard graphic mapping: 0x01-0x1F and 0x7F as their symbols
// (smileys, card suits, arrows, the house), 0x00 as a blank.
#pragma once

#include <cstdint>

namespace machine {

char32_t code_point_of_cp437(std::uint8_t code);

}  // namespace machine
