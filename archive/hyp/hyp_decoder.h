// Hyper's compressed method ("HP"): a growing table of strings, each new entry one or two earlier
// ones joined, its references coded with an adaptive Huffman code and frequency classes.
#pragma once

#include <cstdint>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::hyp {

// Decodes a member packed by the Hyper of this version (the header's BCD byte, 0x25 for 2.5)
// up to its declared size.
archive::decoding::decode_result decode_hyper(std::uint8_t version,
                                              archive::decoding::byte_source& data,
                                              archive::decoding::bounded_output& out);

}  // namespace archive::hyp
