// Reduce (methods 2-5, factor 1-4 = method - 1): a follower-set coder whose output bytes then
// go through a run-and-copy expander. Bits are read least significant first:
//
//   stream    := follower_set{256, for bytes 255 down to 0} symbol*
//   follower_set := count:bits(6) (at most 32) byte:bits(8){count}
//   symbol    := with the last symbol's set empty: bits(8)
//              | 1:bits(1) bits(8)  |  0:bits(1) index:bits(B) into the set, B the bits needed
//                for count - 1, at least 1
//
// The symbols, read as bytes, form the expander's input: 144 (DLE) 0 is a literal 144; DLE V
// starts a copy of length V & mask (mask = 0x7F >> (factor - 1)), and when that equals the mask
// a further byte is added; then a byte W gives the distance ((V >> (8 - factor)) << 8) + W + 1
// and the length is increased by 3. Other bytes are themselves. A copy may reach before the
// start of the member: those bytes are zero.
#include <array>

#include "archive/zip/legacy/legacy_decoding.h"

namespace archive::zip::legacy {
namespace {

constexpr std::uint8_t dle = 144;

int index_bits(int count) {
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

}  // namespace

decode_result unreduce(int factor, decoding::byte_source& compressed, bounded_output& output) {
    lsb_bit_reader bits(compressed);
    std::array<std::array<std::uint8_t, 32>, 256> followers{};
    std::array<int, 256> counts{};
    for (int byte = 255; byte >= 0; --byte) {
        counts[byte] = static_cast<int>(bits.read(6));
        if (counts[byte] > 32) return failure("follower set larger than 32");
        for (int i = 0; i < counts[byte]; ++i)
            followers[byte][i] = static_cast<std::uint8_t>(bits.read(8));
    }
    const int mask = 0x7F >> (factor - 1);
    enum class state { plain, after_dle, extra_length, distance } expander = state::plain;
    std::uint8_t last = 0;
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (!output.reached()) {
        std::uint8_t symbol = 0;
        const int count = counts[last];
        if (count == 0 || bits.read(1) == 1) {
            symbol = static_cast<std::uint8_t>(bits.read(8));
        } else {
            const int index = static_cast<int>(bits.read(index_bits(count)));
            if (index >= count) return failure("follower index out of range");
            symbol = followers[last][index];
        }
        if (bits.overrun()) return failure("compressed data ends early");
        last = symbol;
        switch (expander) {
            case state::plain:
                if (symbol == dle) {
                    expander = state::after_dle;
                } else {
                    output.put(symbol);
                }
                break;
            case state::after_dle:
                if (symbol == 0) {
                    output.put(dle);
                    expander = state::plain;
                } else {
                    value = symbol;
                    length = symbol & mask;
                    expander = length == static_cast<std::size_t>(mask) ? state::extra_length
                                                                        : state::distance;
                }
                break;
            case state::extra_length:
                length += symbol;
                expander = state::distance;
                break;
            case state::distance: {
                const std::size_t distance = ((value >> (8 - factor)) << 8) + symbol + 1;
                output.copy(distance, length + 3);  // cut at the declared size
                expander = state::plain;
                break;
            }
        }
    }
    return decoded();
}

}  // namespace archive::zip::legacy
