// Prefix codes as the RAR 1.5 and 2.0 decoders read them, most significant bit first: a
// canonical code built from code lengths (the shortest codes are all zeros, codes of one
// length follow their symbols' order), looked up through a table of the first bits and
// counted out for the longer codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/extractors/decoding/bit_reader.h"

namespace extractors::rar {

using bit_input = decoding::bit_reader<decoding::bit_order::msb_first>;

class prefix_code {
  public:
    static constexpr int longest = 15;

    // False when the lengths (0 = unused, 1..15) over-fill the code space. A code that leaves
    // part of the space empty is accepted; reading an unused code is damage.
    bool build(std::span<const std::uint8_t> lengths);
    // The next symbol, or -1 for a code no symbol has.
    int read(bit_input& bits) const {
        const std::uint32_t first = bits.peek(table_bits);
        const std::uint16_t entry = table_[first];
        if (entry != no_entry) {
            bits.skip(entry >> 12);
            return entry & 0x0FFF;
        }
        return read_long(bits);
    }

  private:
    static constexpr int table_bits = 10;
    static constexpr std::uint16_t no_entry = 0xFFFF;
    int read_long(bit_input& bits) const;

    std::array<std::uint16_t, 1 << table_bits> table_{};   // length << 12 | symbol
    std::array<std::uint32_t, longest + 1> first_code_{};  // per length, left-aligned to it
    std::array<std::uint32_t, longest + 1> count_{};
    std::array<std::uint32_t, longest + 1> first_index_{};
    std::vector<std::uint16_t> sorted_;  // symbols by code
};

}  // namespace extractors::rar
