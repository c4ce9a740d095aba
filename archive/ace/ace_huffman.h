// ACE's Huffman codes: the code lengths ("widths") sent before each block, themselves coded
// with a small code of 3-bit widths, and the code built from them. Codes go to the symbols in
// order of their width, shortest first; symbols of one width get theirs in the order ACE's own
// (unstable) quicksort leaves them in, so that sort is kept exactly. The kit's prefix code then
// decodes the symbols' ranks in that order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/decoding/bit_reader.h"
#include "archive/decoding/prefix_code.h"

namespace archive::ace {

using bits = archive::decoding::msb_bit_reader;

// The symbols in order of descending width, as ACE's quicksort orders them.
std::vector<std::uint16_t> sorted_by_width(std::span<const std::uint8_t> widths);

template <int max_width>
class ace_code {
  public:
    // Builds the code from one width per symbol (0: unused). A lone symbol (or none: then the
    // first in sorted order) takes a one-bit code. False for widths past max_width or more codes
    // than max_width bits can hold.
    bool build(std::span<const std::uint8_t> widths);
    // Reads the widths of count symbols from the stream and builds the code. False for damage.
    bool read(bits& stream, int count);
    // The next symbol; -1 for a bit pattern that has no code.
    int decode(bits& stream) const {
        const int rank = code_.decode(stream);
        return rank < 0 ? -1 : symbol_of_rank_[static_cast<std::size_t>(rank)];
    }

  private:
    archive::decoding::prefix_code<archive::decoding::bit_order::msb_first, max_width, max_width>
        code_;
    std::vector<std::uint16_t> symbol_of_rank_;
};

extern template class ace_code<7>;
extern template class ace_code<10>;
extern template class ace_code<11>;

}  // namespace archive::ace
