// A canonical Huffman code read most significant bit first, as ARJ's methods 1-3 store their
// codes: code lengths per symbol, shorter codes first, equal lengths in symbol order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/extractors/decoding/bit_reader.h"

namespace extractors::arj {

using decoding::msb_bit_reader;

class huffman_table {
  public:
    static constexpr int max_length = 16;

    explicit huffman_table(int lookup_bits) : lookup_bits_(lookup_bits) {}

    // Builds the code from one length per symbol (0 = unused). False unless the lengths form a
    // complete prefix code: over-full and incomplete sets are both refused.
    bool build(std::span<const std::uint8_t> lengths);
    // A code of one symbol that takes no bits.
    void build_single(int symbol);
    int decode(msb_bit_reader& bits) const {
        if (single_ >= 0) return single_;
        const lookup_entry entry = lookup_[bits.peek(lookup_bits_)];
        if (entry.length != 0) {
            bits.skip(entry.length);
            return entry.symbol;
        }
        return decode_long(bits);
    }

  private:
    struct lookup_entry {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;  // 0: the code is longer than the lookup
    };
    int decode_long(msb_bit_reader& bits) const;

    int lookup_bits_;
    int single_ = -1;
    std::vector<lookup_entry> lookup_;
    std::array<std::uint32_t, max_length + 1> first_code_{};  // first code of each length
    std::array<std::uint32_t, max_length + 1> count_{};
    std::array<std::uint32_t, max_length + 1> first_index_{};  // into sorted_
    std::vector<std::uint16_t> sorted_;                        // symbols by code
};

}  // namespace extractors::arj
