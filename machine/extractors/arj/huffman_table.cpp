// Canonical Huffman code construction with a direct lookup for short codes and a walk over the
// lengths for the rare longer ones.
#include "machine/extractors/arj/huffman_table.h"

namespace extractors::arj {

void huffman_table::build_single(int symbol) {
    single_ = symbol;
}

bool huffman_table::build(std::span<const std::uint8_t> lengths) {
    single_ = -1;
    count_.fill(0);
    for (std::uint8_t length : lengths) {
        if (length > max_length) return false;
        ++count_[length];
    }
    count_[0] = 0;
    std::uint32_t kraft = 0;  // in units of 2^-16
    for (int length = 1; length <= max_length; ++length)
        kraft += count_[length] << (max_length - length);
    if (kraft != (std::uint32_t{1} << max_length)) return false;

    std::uint32_t code = 0;
    std::uint32_t index = 0;
    for (int length = 1; length <= max_length; ++length) {
        first_code_[length] = code;
        first_index_[length] = index;
        code = (code + count_[length]) << 1;
        index += count_[length];
    }
    sorted_.assign(index, 0);
    std::array<std::uint32_t, max_length + 1> next = first_index_;
    lookup_.assign(std::size_t{1} << lookup_bits_, lookup_entry{});
    std::array<std::uint32_t, max_length + 1> next_code = first_code_;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const int length = lengths[symbol];
        if (length == 0) continue;
        sorted_[next[length]++] = static_cast<std::uint16_t>(symbol);
        const std::uint32_t symbol_code = next_code[length]++;
        if (length <= lookup_bits_) {
            const int spare = lookup_bits_ - length;
            const std::uint32_t start = symbol_code << spare;
            for (std::uint32_t fill = 0; fill < (std::uint32_t{1} << spare); ++fill)
                lookup_[start + fill] = {static_cast<std::uint16_t>(symbol),
                                         static_cast<std::uint8_t>(length)};
        }
    }
    return true;
}

int huffman_table::decode_long(msb_bit_reader& bits) const {
    const std::uint32_t window = bits.peek(max_length);
    for (int length = lookup_bits_ + 1; length <= max_length; ++length) {
        const std::uint32_t code = window >> (max_length - length);
        if (code - first_code_[length] < count_[length]) {
            bits.skip(length);
            return sorted_[first_index_[length] + (code - first_code_[length])];
        }
    }
    return -1;  // unreachable for a complete code
}

}  // namespace extractors::arj
