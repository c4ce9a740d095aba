// The code tables of a RAR 2.9 LZ block and the fixed tables their symbols index.
//
// Table block grammar (after the block's first two bits: 0 = LZ, then 1 = add to the previous
// lengths, 0 = start from zeros):
//   20 x length:4 of the code-length code; a length of 15 is followed by count:4:
//     count 0 = the length really is 15, otherwise count + 2 lengths of 0
//   then 404 lengths (299 main, 60 distance, 17 low-distance, 28 repeat-length symbols)
//   in code-length symbols:
//     0-15   (previous length + symbol) mod 16
//     16     repeat the length before, 3 + bits:3 times     17: 11 + bits:7 times
//     18     zeros, 3 + bits:3 times                        19: 11 + bits:7 times
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "archive/decoding/bit_reader.h"
#include "archive/rar/rar_prefix_code.h"

namespace archive::rar {

inline constexpr int rar29_main_symbols = 299;
inline constexpr int rar29_distance_symbols = 60;
inline constexpr int rar29_low_distance_symbols = 17;
inline constexpr int rar29_length_symbols = 28;
inline constexpr int rar29_table_size =
    rar29_main_symbols + rar29_distance_symbols + rar29_low_distance_symbols + rar29_length_symbols;

struct rar29_codes {
    prefix_code main;          // literals, end of block, filter, repeats, matches
    prefix_code distance;      // distance slots of long matches
    prefix_code low_distance;  // the low 4 bits of long distances; 16 = repeat the last
    prefix_code length;        // lengths of matches at one of the last four distances
};

// Reads the code lengths after the block's two leading bits into lengths (which holds the
// previous block's lengths, or zeros) and builds the four codes. An empty string when good,
// otherwise what is wrong.
std::string read_rar29_codes(decoding::msb_bit_reader& bits,
                             std::array<std::uint8_t, rar29_table_size>& lengths,
                             rar29_codes& codes);

// Base and extra-bit count of each length slot, long-distance slot and short-distance slot.
struct rar29_slot {
    std::uint32_t base;
    std::uint8_t bits;
};
extern const std::array<rar29_slot, rar29_length_symbols> rar29_length_slots;
extern const std::array<rar29_slot, rar29_distance_symbols> rar29_distance_slots;
extern const std::array<rar29_slot, 8> rar29_short_distance_slots;

}  // namespace archive::rar
