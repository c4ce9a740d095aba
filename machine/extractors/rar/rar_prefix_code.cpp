// Canonical prefix codes for the RAR decoders.
#include "machine/extractors/rar/rar_prefix_code.h"

namespace extractors::rar {

bool prefix_code::build(std::span<const std::uint8_t> lengths) {
    count_.fill(0);
    for (const auto length : lengths) {
        if (length > longest) return false;
        ++count_[length];
    }
    count_[0] = 0;
    std::uint32_t code = 0;
    std::uint32_t index = 0;
    for (int length = 1; length <= longest; ++length) {
        code <<= 1;
        first_code_[length] = code;
        first_index_[length] = index;
        code += count_[length];
        index += count_[length];
        if (code > (1u << length)) return false;
    }
    sorted_.assign(index, 0);
    std::array<std::uint32_t, longest + 1> next = first_index_;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0)
            sorted_[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

    table_.fill(no_entry);
    for (int length = 1; length <= table_bits; ++length) {
        for (std::uint32_t i = 0; i < count_[length]; ++i) {
            const std::uint32_t lead = (first_code_[length] + i) << (table_bits - length);
            const std::uint16_t entry =
                static_cast<std::uint16_t>(length << 12 | sorted_[first_index_[length] + i]);
            for (std::uint32_t fill = 0; fill < (1u << (table_bits - length)); ++fill)
                table_[lead + fill] = entry;
        }
    }
    return true;
}

int prefix_code::read_long(bit_input& bits) const {
    const std::uint32_t peeked = bits.peek(longest);
    for (int length = table_bits + 1; length <= longest; ++length) {
        const std::uint32_t code = peeked >> (longest - length);
        const std::uint32_t within = code - first_code_[length];
        if (code >= first_code_[length] && within < count_[length]) {
            bits.skip(length);
            return sorted_[first_index_[length] + within];
        }
    }
    return -1;
}

}  // namespace extractors::rar
