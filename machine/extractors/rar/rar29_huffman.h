// The prefix codes of RAR 2.9's LZ blocks: canonical codes of at most 15 bits, read most
// significant bit first, shorter codes first and equal lengths in symbol order. RAR accepts
// codes that leave some bit patterns unused; such a pattern in the data is damage.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/extractors/decoding/bit_reader.h"

namespace extractors::rar {

class rar29_huffman {
  public:
    static constexpr int max_length = 15;
    static constexpr int lookup_bits = 10;

    // Builds the code from one length (0-15, 0 = unused) per symbol. False when the lengths
    // ask for more codes than the bits allow. A code of no symbols decodes nothing.
    bool build(std::span<const std::uint8_t> lengths);

    // The next symbol, or -1 for a bit pattern the code leaves unused.
    int decode(decoding::msb_bit_reader& bits) const {
        const std::uint32_t code = bits.peek(max_length);
        const entry found = lookup_[code >> (max_length - lookup_bits)];
        if (found.length != 0) {
            bits.skip(found.length);
            return found.symbol;
        }
        return decode_long(bits, code);
    }

  private:
    struct entry {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;  // 0: longer than the lookup, or unused
    };
    int decode_long(decoding::msb_bit_reader& bits, std::uint32_t code) const;

    std::array<entry, 1u << lookup_bits> lookup_{};
    // For each length, the first code left-justified to 15 bits and the code just past the
    // last one of that length; and where that length's symbols start in sorted_.
    std::array<std::uint32_t, max_length + 1> first_{};
    std::array<std::uint32_t, max_length + 1> limit_{};
    std::array<std::uint32_t, max_length + 1> first_index_{};
    std::vector<std::uint16_t> sorted_;
};

}  // namespace extractors::rar
