// ARJ methods 1, 2 and 3, and LZH's -lh4- to -lh7-: LZ77 over static Huffman codes sent block
// by block, one decoder for both.
#pragma once

#include <cstddef>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::arj {

// The farthest a match of ARJ's methods 1-3 (and of lh7) reaches back.
inline constexpr std::size_t huffman_lz_history = std::size_t{1} << 16;

// What sets the family's members apart: the size of the position code, and the width of its
// count. history is how far back a match reaches. LHA's window starts full of blanks, which a
// match may reach back into (as LHA and liblhasa read it); for ARJ a match before the first
// byte is damage.
struct huffman_lz_form {
    int position_symbols;
    int position_count_bits;
    std::size_t history;
    bool blank_window = false;
};
inline constexpr huffman_lz_form arj_form{17, 5, huffman_lz_history};
inline constexpr huffman_lz_form lh4_form{13, 4, std::size_t{1} << 12, true};
inline constexpr huffman_lz_form lh5_form{14, 4, std::size_t{1} << 13, true};
inline constexpr huffman_lz_form lh6_form{16, 5, std::size_t{1} << 15, true};
inline constexpr huffman_lz_form lh7_form{17, 5, std::size_t{1} << 16, true};

// Decodes the member from compressed into out (made with at least the form's history) until
// its declared size is reached; a last match may pass it and is cut there.
decoding::decode_result decode_huffman_lz(decoding::byte_source& compressed,
                                          decoding::bounded_output& out,
                                          const huffman_lz_form& form);
// ARJ's methods 1-3.
inline decoding::decode_result decode_arj_huffman_lz(decoding::byte_source& compressed,
                                                     decoding::bounded_output& out) {
    return decode_huffman_lz(compressed, out, arj_form);
}

}  // namespace archive::arj
