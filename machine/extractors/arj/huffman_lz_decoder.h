// ARJ methods 1, 2 and 3: LZ77 over static Huffman codes sent block by block.
#pragma once

#include <cstddef>

#include "machine/extractors/decoding/bounded_output.h"
#include "machine/extractors/decoding/byte_source.h"

namespace extractors::arj {

// The farthest a match of methods 1-3 reaches back.
inline constexpr std::size_t huffman_lz_history = std::size_t{1} << 16;

// Decodes the member from compressed into out (made with at least huffman_lz_history) until
// its declared size is reached; a last match may pass it and is cut there.
decoding::decode_result decode_huffman_lz(decoding::byte_source& compressed,
                                          decoding::bounded_output& out);

}  // namespace extractors::arj
