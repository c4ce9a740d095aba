// The prefix codes of the RAR 1.5, 2.0 and 2.9 decoders: the kit's canonical code, read most
// significant bit first, lengths up to 15 bits and a 10-bit lookup. RAR takes codes that leave
// some bit patterns unused; such a pattern in the data is damage (decode() gives -1).
#pragma once

#include <cstdint>
#include <span>

#include "archive/decoding/prefix_code.h"

namespace archive::rar {

using bit_input = decoding::msb_bit_reader;
using prefix_code = decoding::prefix_code<decoding::bit_order::msb_first, 10, 15>;

// Builds the code; false when the lengths over-fill the code space.
inline bool usable(prefix_code& code, std::span<const std::uint8_t> lengths) {
    return decoding::decodes(code.build(lengths));
}

}  // namespace archive::rar
