// ARJ methods 1, 2 and 3: LZ77 over static Huffman codes sent block by block.
#pragma once

#include <cstdint>
#include <span>

#include "machine/extractors/arj/decoding.h"

namespace extractors::arj {

// Decodes original_size bytes from compressed into sink.
decode_result decode_huffman_lz(std::span<const std::uint8_t> compressed,
                                std::uint64_t original_size, byte_sink& sink);

}  // namespace extractors::arj
