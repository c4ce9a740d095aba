// Methods 8 (crunched: packing over LZW of 9 to 12 bits) and 9 (squashed: LZW of 9 to 13 bits,
// no packing).
#pragma once

#include <cstdint>
#include <span>

#include "archive/arc/arc_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::arc {

void uncrunch_dynamic(decoding::byte_source& input, decoded_output& out);
void unsquash(decoding::byte_source& input, decoded_output& out);

}  // namespace archive::arc
