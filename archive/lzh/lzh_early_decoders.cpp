// -lh2- and -lh3-. Both read their bits most significant first and share the LZ77 layer:
//
//   token   := literal/length symbol s: s < 256 a literal byte; s = 285 is followed by bits(8)
//              added to it; s >= 256 a match of s - 253 bytes (3 and up), then its position
//   position:= position symbol p, then bits(6): distance = (p << 6 | bits) + 1 (up to 8,192)
//   The window starts full of blanks (0x20): a match may reach before the first byte.
//
// -lh2-: both codes adaptive (lzh_adaptive_code.h). The literal/length code starts with its
// 286 symbols; the position code with symbol 0 alone, and before a position is read, for each
// multiple of 64 the bytes decoded so far have passed (64, 128, ... 8,128), it gains the next
// symbol (1, 2, ... 127).
//
// -lh3-: static codes sent block by block:
//   block     := symbols:bits(16) (0 stands for 65,536) literals positions token{symbols}
//   literals  := 286 entries of bits(1) = 0 (unused) or bits(1) = 1 length:bits(4) (length + 1);
//                when the first three lengths are 1: symbol:bits(9) instead of the rest, a code
//                of that one symbol taking no bits
//   positions := bits(1) = 0: the fixed code (symbol 0 in 2 bits, 1-2 in 4, 3-5 in 5, 6-12 in
//                6, 13-30 in 7, 31-77 in 8, 78-127 in 9) | bits(1) = 1, then 128 lengths of
//                bits(4); when the first three are 1: symbol:bits(7), a one-symbol code
//   Codes are canonical: shorter first, equal lengths in symbol order. Tables that are no
//   complete prefix code, and data ending before the declared size, are damage.
#include "archive/lzh/lzh_early_decoders.h"

#include <array>

#include "archive/arj/huffman_table.h"
#include "archive/lzh/lzh_adaptive_code.h"

namespace archive::lzh {
namespace {

using decoding::damaged;
using decoding::msb_bit_reader;

constexpr int literal_symbols = 286;
constexpr int long_match_symbol = 285;  // takes 8 more bits
constexpr int match_offset = 253;       // symbol 256 is a match of 3 bytes
constexpr int position_symbols = 128;
constexpr int position_low_bits = 6;
constexpr std::uint8_t window_fill = ' ';

// The rest of a token after its literal/length symbol; `position` reads the position symbol.
// False when that is no symbol of its code.
template <typename read_position>
bool put_token(decoding::bounded_output& out, msb_bit_reader& bits, int symbol,
               read_position position) {
    if (symbol == long_match_symbol) symbol += static_cast<int>(bits.read(8));
    if (symbol < 256) {
        out.put(static_cast<std::uint8_t>(symbol));
        return true;
    }
    const std::size_t length = static_cast<std::size_t>(symbol - match_offset);
    const int high = position();
    if (high < 0) return false;
    const std::size_t distance =
        (static_cast<std::size_t>(high) << position_low_bits | bits.read(position_low_bits)) + 1;
    out.copy(distance, length);
    return true;
}

// The three first lengths 1, 1, 1 stand for a code of one symbol.
bool one_symbol_code(const std::uint8_t* lengths) {
    return lengths[0] == 1 && lengths[1] == 1 && lengths[2] == 1;
}

bool read_literal_code(msb_bit_reader& bits, arj::huffman_table<12>& code) {
    std::array<std::uint8_t, literal_symbols> lengths{};
    for (int symbol = 0; symbol < literal_symbols; ++symbol) {
        lengths[symbol] =
            bits.read(1) ? static_cast<std::uint8_t>(bits.read(4) + 1) : std::uint8_t{0};
        if (symbol == 2 && one_symbol_code(lengths.data())) {
            const int only = static_cast<int>(bits.read(9));
            if (only >= literal_symbols) return false;
            code.build_single(only);
            return true;
        }
    }
    return arj::build_complete(code, lengths);
}

bool read_position_code(msb_bit_reader& bits, arj::huffman_table<8>& code) {
    std::array<std::uint8_t, position_symbols> lengths{};
    if (bits.read(1) == 0) {
        // The fixed code: its length grows by one at each of these symbols.
        static constexpr int steps[] = {1, 1, 3, 6, 13, 31, 78};
        for (int symbol = 0; symbol < position_symbols; ++symbol) {
            int length = 2;
            for (int step : steps) length += symbol >= step;
            lengths[symbol] = static_cast<std::uint8_t>(length);
        }
        return arj::build_complete(code, lengths);
    }
    for (int symbol = 0; symbol < position_symbols; ++symbol) {
        lengths[symbol] = static_cast<std::uint8_t>(bits.read(4));
        if (symbol == 2 && one_symbol_code(lengths.data())) {
            code.build_single(static_cast<int>(bits.read(7)));
            return true;
        }
    }
    return arj::build_complete(code, lengths);
}

}  // namespace

decoding::decode_result decode_lh2(decoding::byte_source& compressed,
                                   decoding::bounded_output& out) {
    out.set_window_fill(window_fill);
    msb_bit_reader bits(compressed);
    adaptive_code literals = adaptive_code::of_symbols(literal_symbols);
    adaptive_code positions = adaptive_code::growing();
    int next_symbol = 1;
    std::uint64_t next_symbol_after = 64;
    while (!out.reached()) {
        const int symbol = literals.decode(bits);
        const bool read = put_token(out, bits, symbol, [&] {
            while (next_symbol < position_symbols && out.produced() > next_symbol_after) {
                positions.add_symbol(next_symbol++);
                next_symbol_after += 64;
            }
            return positions.decode(bits);
        });
        if (!read) return damaged("bad position code");
        if (bits.overrun()) return damaged("compressed data ends early");
    }
    return decoding::complete();
}

decoding::decode_result decode_lh3(decoding::byte_source& compressed,
                                   decoding::bounded_output& out) {
    out.set_window_fill(window_fill);
    msb_bit_reader bits(compressed);
    arj::huffman_table<12> literal_code;
    arj::huffman_table<8> position_code;
    std::uint16_t symbols_left = 0;  // counted down as the writer counts: from 0, 65,536
    while (!out.reached()) {
        if (symbols_left == 0) {
            symbols_left = static_cast<std::uint16_t>(bits.read(16));
            if (!read_literal_code(bits, literal_code)) return damaged("bad literal table");
            if (!read_position_code(bits, position_code)) return damaged("bad position table");
        }
        --symbols_left;
        const int symbol = literal_code.decode(bits);
        if (symbol < 0) return damaged("bad literal code");
        if (!put_token(out, bits, symbol, [&] { return position_code.decode(bits); }))
            return damaged("bad position code");
        if (bits.overrun()) return damaged("compressed data ends early");
    }
    return decoding::complete();
}

}  // namespace archive::lzh
