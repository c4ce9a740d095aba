// PAK method 11 (distilled): LZ77 over an 8 KB window with a Huffman code for bytes, lengths and
// the end stored in the member, and a fixed code for the high part of each distance.
#pragma once

#include <cstdint>
#include <span>

#include "arc_decoded_output.h"

namespace extractors::arc {

// The fixed code for the six high bits of a distance: its code length per value 0..63.
extern const std::uint8_t distill_distance_code_lengths[64];

// How many low distance bits follow the high part once `position` bytes are out.
unsigned distill_low_distance_bits(std::uint64_t position);

void undistill(std::span<const std::uint8_t> input, decoded_output& out);

}  // namespace extractors::arc
