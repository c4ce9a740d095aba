// The canonical Huffman codes of ARJ's methods 1-3 and LZH's -lh3- to -lh7-: the kit's prefix
// code, read most significant bit first, lengths up to 16 bits. These formats take complete
// codes only; a code of one symbol is stored apart and takes no bits (build_single).
#pragma once

#include <cstdint>
#include <span>

#include "archive/decoding/prefix_code.h"

namespace archive::arj {

using decoding::msb_bit_reader;

// lookup_bits: how many bits the table resolves at once.
template <int lookup_bits>
using huffman_table = decoding::prefix_code<decoding::bit_order::msb_first, lookup_bits>;

constexpr int huffman_max_length = 16;

// Builds the code; false unless the lengths form a complete prefix code.
template <int lookup_bits>
bool build_complete(huffman_table<lookup_bits>& table, std::span<const std::uint8_t> lengths) {
    return table.build(lengths) == decoding::code_shape::complete;
}

}  // namespace archive::arj
