// ARJ method 4 ("fastest"): LZ77 with fixed unary-prefixed length and distance codes.
#pragma once

#include <cstddef>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::arj {

// The farthest a match of method 4 reaches back.
inline constexpr std::size_t fastest_history = 15872;

// Decodes the member from compressed into out (made with at least fastest_history) until its
// declared size is reached; a last match may pass it and is cut there.
decoding::decode_result decode_fastest(decoding::byte_source& compressed,
                                       decoding::bounded_output& out);

}  // namespace archive::arj
