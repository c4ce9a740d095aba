// Method 4 (squeezed): packing under a static Huffman code whose tree is stored before the data.
#pragma once

#include <cstdint>
#include <span>

#include "archive/arc/arc_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::arc {

void unsqueeze(decoding::byte_source& input, decoded_output& out);

}  // namespace archive::arc
