// Building and reading RAR 2.9's canonical prefix codes.
#include "machine/extractors/rar/rar29_huffman.h"

namespace extractors::rar {

// Lengths become canonical codes through a count per length. Each code is left-justified to 15
// bits, so codes of different lengths compare as plain numbers: lengths {1, 2, 2} give length 1
// the range 0 to 0x3FFF and length 2 the range 0x4000 to 0x7FFF. After false the members may be
// partly rewritten, so nothing may be decoded until a later build succeeds.
bool rar29_huffman::build(std::span<const std::uint8_t> lengths) {
    std::array<std::uint32_t, max_length + 1> count{};
    for (const std::uint8_t length : lengths) {
        if (length > max_length) return false;
        ++count[length];
    }
    count[0] = 0;
    std::uint32_t code = 0;  // left-justified to max_length bits
    std::uint32_t index = 0;
    for (int length = 1; length <= max_length; ++length) {
        first_[length] = code;
        first_index_[length] = index;
        code += count[length] << (max_length - length);
        if (code > (1u << max_length)) return false;
        limit_[length] = code;
        index += count[length];
    }

    sorted_.assign(index, 0);
    std::array<std::uint32_t, max_length + 1> next = first_index_;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0)
            sorted_[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

    lookup_.fill(entry{});
    for (int length = 1; length <= lookup_bits; ++length) {
        for (std::uint32_t i = 0; i < count[length]; ++i) {
            // A code of up to 10 bits fills each slot that begins with it. In that example the
            // second 2-bit code starts at 512 + 256 = 768 and takes 256 slots.
            const std::uint32_t start =
                (first_[length] >> (max_length - lookup_bits)) + (i << (lookup_bits - length));
            const entry value{sorted_[first_index_[length] + i], static_cast<std::uint8_t>(length)};
            for (std::uint32_t slot = 0; slot < (1u << (lookup_bits - length)); ++slot)
                lookup_[start + slot] = value;
        }
    }
    return true;
}

int rar29_huffman::decode_long(decoding::msb_bit_reader& bits, std::uint32_t code) const {
    // Limits never fall as length grows, so the first limit above code gives its length; lengths
    // without symbols have first_ equal to limit_ and are passed over.
    for (int length = lookup_bits + 1; length <= max_length; ++length) {
        if (code < limit_[length]) {
            if (code < first_[length]) return -1;
            bits.skip(length);
            return sorted_[first_index_[length] +
                           ((code - first_[length]) >> (max_length - length))];
        }
    }
    return -1;
}

}  // namespace extractors::rar
