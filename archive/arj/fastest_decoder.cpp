// ARJ method 4. The bit stream, read most significant bit first, is a series of tokens:
//
//   token    := length_code (0: literal:bits(8) | n >= 1: a match of n + 2 bytes, then distance)
//   length_code   := k one bits (k = 0..7) ended by a zero bit unless k = 7, then bits(k);
//                    the value is (2^k - 1) + those bits
//   distance := k one bits (k = 0..4) ended by a zero bit unless k = 4, then bits(9 + k);
//               the distance back is 512 * (2^k - 1) + those bits + 1 (at most 15,872)
//
// Decoding stops after original_size bytes; a match reaching before the start of the data or a
// stream that ends early is damage.
#include "archive/arj/fastest_decoder.h"

#include "archive/decoding/bit_reader.h"

namespace archive::arj {
namespace {

using decoding::damaged;
using decoding::msb_bit_reader;

// Reads up to max_ones one bits (stopping at a zero bit, which is consumed), then first_width +
// ones bits; returns their value plus the sum of the ranges skipped by the prefix.
std::uint32_t read_prefixed(msb_bit_reader& bits, int first_width, int max_ones) {
    int ones = 0;
    std::uint32_t base = 0;
    while (ones < max_ones && bits.read(1) == 1) {
        base += std::uint32_t{1} << (first_width + ones);
        ++ones;
    }
    return base + bits.read(first_width + ones);
}

}  // namespace

decoding::decode_result decode_fastest(decoding::byte_source& compressed,
                                       decoding::bounded_output& out) {
    msb_bit_reader bits(compressed);
    while (!out.reached()) {
        const std::uint32_t length_value = read_prefixed(bits, 0, 7);
        if (length_value == 0) {
            out.put(static_cast<std::uint8_t>(bits.read(8)));
        } else {
            const std::size_t length = length_value + 2;
            const std::size_t distance = read_prefixed(bits, 9, 4) + 1;
            if (distance > out.produced()) return damaged("match before the start of data");
            out.copy(distance, length);
        }
        if (bits.overrun()) return damaged("compressed data ends early");
    }
    return out.finish();
}

}  // namespace archive::arj
