// The canonical prefix code of the extractors' Huffman decoders (ARJ and LZH -lh4- to -lh7-, RAR
// 1.5 to 2.9, ZIP's implode and deflate64): built from one code length per symbol, shorter codes
// first and equal lengths in symbol order, each code's bits in the stream most significant
// first. A table of 2^lookup_bits entries, indexed by the next bits, gives a short code's symbol
// and length at once; a longer code is counted out against each length's first code.
//
// build() says what shape the lengths have and each format decides what it takes: ARJ and
// implode want complete codes; RAR and deflate64 take incomplete ones (a bit pattern no symbol
// has is damage in the data: decode() gives -1 for it). Over-subscribed lengths and lengths past
// max_length never build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/decoding/bit_reader.h"

namespace archive::decoding {

enum class code_shape {
    complete,         // every bit pattern begins with a code
    incomplete,       // some patterns begin with none (no symbols at all, or one of length 1)
    over_subscribed,  // more codes than the lengths have room for
    too_long,         // a length past max_length, or more symbols than the code can number
};

// True for the shapes that decode: complete codes and those that leave patterns unused.
constexpr bool decodes(code_shape shape) {
    return shape == code_shape::complete || shape == code_shape::incomplete;
}

template <bit_order order, int lookup_bits, int max_length = 16>
class prefix_code {
    static_assert(lookup_bits >= 1 && lookup_bits <= max_length && max_length <= 16);

  public:
    static constexpr int longest = max_length;

    // Builds the code from one length (0 = unused) per symbol. stored_inverted: the stream holds
    // the complement of each code's bits (ZIP implode's trees). On any shape but complete and
    // incomplete the code is left unusable and must be built again before decoding.
    code_shape build(std::span<const std::uint8_t> lengths, bool stored_inverted = false);
    // A code of one symbol that takes no bits.
    void build_single(int symbol) {
        table_.fill(entry{static_cast<std::uint16_t>(symbol), 0});
        limit_.fill(0);
    }

    // The next symbol, or -1 for a bit pattern no symbol has (nothing consumed then).
    int decode(bit_reader<order>& bits) const {
        const entry found = table_[bits.peek(lookup_bits)];
        if (found.symbol != not_in_table) {
            bits.skip(found.length);
            return found.symbol;
        }
        return decode_long(bits);
    }

  private:
    static constexpr std::uint16_t not_in_table = 0xFFFF;
    struct entry {
        std::uint16_t symbol = not_in_table;  // not_in_table: longer than the table, or unused
        std::uint8_t length = 0;
    };

    // The bits of a code of `length` bits as they come in the stream, turned so that the first
    // one is where peek() puts it.
    static std::uint32_t as_peeked(std::uint32_t code, int length) {
        if constexpr (order == bit_order::msb_first) {
            return code;
        } else {
            std::uint32_t reversed = 0;
            for (int bit = 0; bit < length; ++bit)
                reversed |= ((code >> bit) & 1) << (length - 1 - bit);
            return reversed;
        }
    }
    [[gnu::noinline]] int decode_long(bit_reader<order>& bits) const;

    std::array<entry, std::size_t{1} << lookup_bits> table_{};
    // For each length, its first code and the code just past its last, left-justified to
    // max_length bits, and where its symbols start in sorted_.
    std::array<std::uint32_t, max_length + 1> first_{};
    std::array<std::uint32_t, max_length + 1> limit_{};
    std::array<std::uint32_t, max_length + 1> first_index_{};
    std::vector<std::uint16_t> sorted_;  // symbols in code order
    std::uint32_t flip_ = 0;             // xor that turns the stored bits into the code's
};

template <bit_order order, int lookup_bits, int max_length>
code_shape prefix_code<order, lookup_bits, max_length>::build(std::span<const std::uint8_t> lengths,
                                                              bool stored_inverted) {
    table_.fill(entry{});
    limit_.fill(0);
    if (lengths.size() >= not_in_table) return code_shape::too_long;
    std::array<std::uint32_t, max_length + 1> count{};
    for (const std::uint8_t length : lengths) {
        if (length > max_length) return code_shape::too_long;
        ++count[length];
    }
    count[0] = 0;
    std::array<std::uint32_t, max_length + 1> limit{};
    std::uint32_t code = 0;  // left-justified to max_length bits
    std::uint32_t index = 0;
    for (int length = 1; length <= max_length; ++length) {
        first_[length] = code;
        first_index_[length] = index;
        code += count[length] << (max_length - length);
        if (code > (std::uint32_t{1} << max_length)) return code_shape::over_subscribed;
        limit[length] = code;
        index += count[length];
    }
    flip_ = stored_inverted ? (std::uint32_t{1} << max_length) - 1 : 0;

    sorted_.assign(index, 0);
    std::array<std::uint32_t, max_length + 1> next = first_index_;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0)
            sorted_[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

    for (int length = 1; length <= lookup_bits; ++length) {
        const std::uint32_t spare = lookup_bits - length;
        const std::uint32_t mask = (std::uint32_t{1} << length) - 1;
        for (std::uint32_t i = 0; i < count[length]; ++i) {
            const std::uint32_t stored =
                ((first_[length] >> (max_length - length)) + i) ^ (flip_ & mask);
            const std::uint32_t peeked = as_peeked(stored, length);
            const entry value{sorted_[first_index_[length] + i], static_cast<std::uint8_t>(length)};
            if constexpr (order == bit_order::msb_first) {
                // The code's bits on top, every ending after them.
                const std::uint32_t start = peeked << spare;
                for (std::uint32_t fill = 0; fill < (std::uint32_t{1} << spare); ++fill)
                    table_[start + fill] = value;
            } else {
                // The code's bits at the bottom, every ending above them.
                for (std::uint32_t fill = 0; fill < (std::uint32_t{1} << spare); ++fill)
                    table_[peeked | fill << length] = value;
            }
        }
    }
    limit_ = limit;
    return code == (std::uint32_t{1} << max_length) ? code_shape::complete : code_shape::incomplete;
}

template <bit_order order, int lookup_bits, int max_length>
int prefix_code<order, lookup_bits, max_length>::decode_long(bit_reader<order>& bits) const {
    const std::uint32_t code = as_peeked(bits.peek(max_length), max_length) ^ flip_;
    for (int length = lookup_bits + 1; length <= max_length; ++length) {
        if (code < limit_[length]) {
            bits.skip(length);
            return sorted_[first_index_[length] +
                           ((code - first_[length]) >> (max_length - length))];
        }
    }
    return -1;
}

}  // namespace archive::decoding
