// PAK method 11 (distilled): LZ77 over an 8 KB window with a Huffman code for bytes, lengths and
// the end stored in the member, and a fixed code for the high part of each distance.
#pragma once

#include <cstdint>
#include <span>

#include "archive/arc/arc_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::arc {

// The fixed code for the six high bits of a distance: its code length per value 0..63.
extern const std::uint8_t distill_distance_code_lengths[64];

// The code of each value 0..63: `bits` read first bit first from the top of `length` bits.
struct distill_distance_code {
    std::uint8_t bits;
    std::uint8_t length;
};
const distill_distance_code* distill_distance_codes();

// How many low distance bits follow the high part once `position` bytes are out.
unsigned distill_low_distance_bits(std::uint64_t position);

// How far back a copy reaches.
inline constexpr std::size_t distill_window = 8192;

void undistill(decoding::byte_source& input, decoded_output& out);

}  // namespace archive::arc
