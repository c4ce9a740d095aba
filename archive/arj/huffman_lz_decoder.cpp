// ARJ methods 1-3, and LZH's -lh4- to -lh7-, which differ only in the position code's size.
// The bit stream, read most significant bit first, is a series of blocks:
//
//   block      := token_count:16 length_code(19 symbols, 5-bit count, special index 3)
//                 literal_code position_code(P symbols, B-bit count, no special index)
//                 (ARJ and lh7: P 17, B 5; lh6: 16, 5; lh5: 14, 4; lh4: 13, 4)
//                 token{token_count}                      (a count of 0 stands for 65,536)
//   length_code := n:bits(5) (n = 0: symbol:bits(5), a code of that one symbol taking no bits)
//                  | n lengths, each: bits(3) < 7 as it stands, or 7 followed by k one bits and a
//                    zero bit meaning 7 + k; after the third length, bits(2) more zero lengths
//   literal_code := n:bits(9) (n = 0: symbol:bits(9), a one-symbol code)
//                  | n entries decoded with length_code: 0 = one zero length, 1 = bits(4) + 3
//                    zero lengths, 2 = bits(9) + 20 zero lengths, k >= 3 = a length of k - 2
//   token      := literal_code symbol: < 256 a literal byte, else a match of symbol - 253 bytes
//                 at a distance read as position_code symbol p: p = 0 gives 1, otherwise
//                 (1 << (p - 1)) + bits(p - 1) + 1
//
// Code lengths must form complete prefix codes; a stream that ends before original_size bytes,
// a table that is not a prefix code, and for ARJ a distance before the start of the member are
// damage. LHA's window starts full of blanks: there such a match reads them.
#include "archive/arj/huffman_lz_decoder.h"

#include <array>

#include "archive/arj/huffman_table.h"

namespace archive::arj {
namespace {

using decoding::damaged;

constexpr int literal_symbols = 510;  // 256 literals and match lengths 3..256
constexpr int literal_count_bits = 9;
constexpr int length_symbols = 19;
constexpr int length_count_bits = 5;
constexpr int match_offset = 253;  // symbol 256 is a match of 3 bytes

// Reads a code of up to symbols lengths written with the 3-bit-or-unary form.
bool read_short_code(msb_bit_reader& bits, int symbols, int count_bits, int special_index,
                     huffman_table<8>& table) {
    const int count = static_cast<int>(bits.read(count_bits));
    if (count == 0) {
        const int symbol = static_cast<int>(bits.read(count_bits));
        if (symbol >= symbols) return false;
        table.build_single(symbol);
        return true;
    }
    if (count > symbols) return false;
    std::array<std::uint8_t, length_symbols> lengths{};
    int index = 0;
    while (index < count) {
        int length = static_cast<int>(bits.read(3));
        if (length == 7) {
            while (bits.read(1) == 1) {
                if (++length > huffman_max_length) return false;
            }
        }
        lengths[index++] = static_cast<std::uint8_t>(length);
        if (index == special_index) {
            const int zeros = static_cast<int>(bits.read(2));
            if (index + zeros > symbols) return false;
            index += zeros;  // the lengths are already zero
        }
    }
    return build_complete(table, std::span<const std::uint8_t>(lengths.data(), symbols));
}

bool read_literal_code(msb_bit_reader& bits, const huffman_table<8>& length_code,
                       huffman_table<12>& table) {
    const int count = static_cast<int>(bits.read(literal_count_bits));
    if (count == 0) {
        const int symbol = static_cast<int>(bits.read(literal_count_bits));
        if (symbol >= literal_symbols) return false;
        table.build_single(symbol);
        return true;
    }
    if (count > literal_symbols) return false;
    std::array<std::uint8_t, literal_symbols> lengths{};
    int index = 0;
    while (index < count) {
        const int entry = length_code.decode(bits);
        if (entry < 0) return false;
        if (entry <= 2) {
            int zeros = 1;
            if (entry == 1) zeros = static_cast<int>(bits.read(4)) + 3;
            if (entry == 2) zeros = static_cast<int>(bits.read(literal_count_bits)) + 20;
            if (index + zeros > literal_symbols) return false;
            index += zeros;
        } else {
            lengths[index++] = static_cast<std::uint8_t>(entry - 2);
        }
    }
    return build_complete(table, lengths);
}

}  // namespace

decoding::decode_result decode_huffman_lz(decoding::byte_source& compressed,
                                          decoding::bounded_output& out,
                                          const huffman_lz_form& form) {
    if (form.blank_window) out.set_window_fill(' ');
    msb_bit_reader bits(compressed);
    huffman_table<8> length_code;
    huffman_table<12> literal_code;
    huffman_table<8> position_code;
    std::uint32_t tokens_left = 0;

    while (!out.reached()) {
        if (tokens_left == 0) {
            tokens_left = bits.read(16);
            if (tokens_left == 0) tokens_left = 65536;
            if (!read_short_code(bits, length_symbols, length_count_bits, 3, length_code))
                return damaged("bad code-length table");
            if (!read_literal_code(bits, length_code, literal_code))
                return damaged("bad literal table");
            if (!read_short_code(bits, form.position_symbols, form.position_count_bits, -1,
                                 position_code))
                return damaged("bad position table");
        }
        --tokens_left;
        const int symbol = literal_code.decode(bits);
        if (symbol < 256) {
            out.put(static_cast<std::uint8_t>(symbol));
        } else {
            const std::size_t length = static_cast<std::size_t>(symbol - match_offset);
            const int position = position_code.decode(bits);
            std::size_t distance = 1;
            if (position > 0)
                distance = (std::size_t{1} << (position - 1)) + bits.read(position - 1) + 1;
            if (distance > out.produced() && !form.blank_window)
                return damaged("match before the start of data");
            out.copy(distance, length);
        }
        if (bits.overrun()) return damaged("compressed data ends early");
    }
    return out.finish();
}

}  // namespace archive::arj
