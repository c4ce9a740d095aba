// Methods 8 (crunched: packing over LZW of 9 to 12 bits) and 9 (squashed: LZW of 9 to 13 bits,
// no packing).
#pragma once

#include <cstdint>
#include <span>

#include "machine/extractors/arc/arc_decoded_output.h"

namespace extractors::arc {

void uncrunch_dynamic(std::span<const std::uint8_t> input, decoded_output& out);
void unsquash(std::span<const std::uint8_t> input, decoded_output& out);

}  // namespace extractors::arc
