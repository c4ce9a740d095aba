// Squeeze It's methods 1-4: LZ77 over a 32 KB window with static Huffman codes sent per block
// (an LHA-like scheme); the methods differ in how lengths and distances take extra bits.
#pragma once

#include <cstdint>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::sqz {

inline constexpr std::size_t window_size = std::size_t{1} << 15;

// Decodes a member of method 1-4 up to its declared size; the output's history must hold
// window_size bytes.
archive::decoding::decode_result decode_squeezed(int method, archive::decoding::byte_source& data,
                                                 archive::decoding::bounded_output& out);

}  // namespace archive::sqz
