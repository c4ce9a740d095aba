// LZH's -lh2- and -lh3-, the 8 KB methods between LHarc's -lh1- and LHA's -lh5-: LZ77 over an
// adaptive Huffman code (-lh2-) or over static Huffman codes sent block by block (-lh3-).
#pragma once

#include <cstddef>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::lzh {

// How far back a match of either method reaches.
inline constexpr std::size_t early_method_history = std::size_t{1} << 13;

// Each decodes the member from compressed into out (made with at least early_method_history)
// until its declared size is reached; a last match may pass it and is cut there.
decoding::decode_result decode_lh2(decoding::byte_source& compressed,
                                   decoding::bounded_output& out);
decoding::decode_result decode_lh3(decoding::byte_source& compressed,
                                   decoding::bounded_output& out);

}  // namespace archive::lzh
