// ARJ method 4 ("fastest"): LZ77 with fixed unary-prefixed length and distance codes.
#pragma once

#include <cstdint>
#include <span>

#include "machine/extractors/arj/decoding.h"

namespace extractors::arj {

decode_result decode_fastest(std::span<const std::uint8_t> compressed, std::uint64_t original_size,
                             byte_sink& sink);

}  // namespace extractors::arj
