// Method 4 (squeezed): packing under a static Huffman code whose tree is stored before the data.
#pragma once

#include <cstdint>
#include <span>

#include "machine/extractors/arc/arc_decoded_output.h"

namespace extractors::arc {

void unsqueeze(std::span<const std::uint8_t> input, decoded_output& out);

}  // namespace extractors::arc
