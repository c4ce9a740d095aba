// Implode (method 6): LZ77 over two or three Shannon-Fano codes. General-purpose flag 0x02
// chooses the 8 KiB window (7 low distance bits, else 4 KiB and 6), flag 0x04 a literal code
// (matches of at least 3 bytes, else 2). Bits are read least significant first:
//
//   stream   := [tree(256) when flag 0x04] tree(64) for lengths, tree(64) for distances, token*
//   tree(n)  := size-1:u8, then size bytes, each (count-1):4 high bits (length-1):4 low bits,
//               giving count consecutive symbols that length; the counts add up to n
//   token    := 1:bits(1) (literal code symbol | bits(8) without a literal code)
//             | 0:bits(1) low:bits(6 or 7) high:distance code symbol, length code symbol l
//               (l = 63: + bits(8)) + minimum match; distance = (high << 6 or 7 | low) + 1
//
// The codes are canonical (shorter first, equal lengths in symbol order) and stored with their
// bits complemented. A match may reach before the start of the member: those bytes are zero.
#include "archive/zip/legacy/legacy_decoding.h"

namespace archive::zip::legacy {
namespace {

decode_result read_tree(lsb_bit_reader& bits, int symbols, canonical_code& code) {
    const int size = static_cast<int>(bits.read(8)) + 1;
    std::uint8_t lengths[256] = {};
    int index = 0;
    for (int i = 0; i < size; ++i) {
        const std::uint32_t entry = bits.read(8);
        const int count = static_cast<int>(entry >> 4) + 1;
        const auto length = static_cast<std::uint8_t>((entry & 0x0F) + 1);
        if (index + count > symbols) return failure("Shannon-Fano tree has too many symbols");
        for (int k = 0; k < count; ++k) lengths[index++] = length;
    }
    if (bits.overrun()) return failure("compressed data ends early");
    if (index != symbols) return failure("Shannon-Fano tree has too few symbols");
    if (code.build(std::span<const std::uint8_t>(lengths, symbols), true) != code_shape::complete)
        return failure("Shannon-Fano tree is not a prefix code");
    return decoded();
}

}  // namespace

decode_result explode(std::uint16_t flags, decoding::byte_source& compressed,
                      bounded_output& output) {
    const bool large_window = (flags & 0x02) != 0;
    const bool literal_tree = (flags & 0x04) != 0;
    const int low_distance_bits = large_window ? 7 : 6;
    const std::size_t minimum_match = literal_tree ? 3 : 2;
    lsb_bit_reader bits(compressed);
    canonical_code literals;
    canonical_code lengths;
    canonical_code distances;
    if (literal_tree) {
        const auto result = read_tree(bits, 256, literals);
        if (!result.ok()) return result;
    }
    for (auto* code : {&lengths, &distances}) {
        const auto result = read_tree(bits, 64, *code);
        if (!result.ok()) return result;
    }
    while (!output.reached()) {
        if (bits.read(1) == 1) {
            int literal = 0;
            if (literal_tree) {
                literal = literals.decode(bits);
            } else {
                literal = static_cast<int>(bits.read(8));
            }
            if (literal < 0) return failure("bad literal code");
            output.put(static_cast<std::uint8_t>(literal));
        } else {
            const std::uint32_t low = bits.read(low_distance_bits);
            const int high = distances.decode(bits);
            if (high < 0) return failure("bad distance code");
            const std::size_t distance =
                ((static_cast<std::size_t>(high) << low_distance_bits) | low) + 1;
            int length_symbol = lengths.decode(bits);
            if (length_symbol < 0) return failure("bad length code");
            std::size_t length = static_cast<std::size_t>(length_symbol);
            if (length_symbol == 63) length += bits.read(8);
            length += minimum_match;
            // The last match may run past the declared size: only what fits is kept.
            output.copy(distance, length);
        }
        if (bits.overrun()) return failure("compressed data ends early");
    }
    return decoded();
}

}  // namespace archive::zip::legacy
