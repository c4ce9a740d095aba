// Deflate64 (method 9): deflate with a 64 KiB window. The bit stream, least significant bit
// first, is a series of blocks:
//
//   block   := final:bits(1) type:bits(2) body
//   body    := type 0: align, length:u16 complement:u16 (= ~length), bytes(length)
//            | type 1: symbols under the fixed codes (literal/length 0-143: 8 bits, 144-255: 9,
//                      256-279: 7, 280-287: 8; distance: 5 bits for all 32 codes)
//            | type 2: literal_count-257:bits(5) distance_count-1:bits(5) length_count-4:bits(4)
//                      length_count x bits(3) in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13
//                      2 14 1 15, then the literal and distance code lengths under that code
//                      (0-15 a length, 16 = the previous length 3 + bits(2) times, 17 = 3 +
//                      bits(3) zeros, 18 = 11 + bits(7) zeros), then symbols
//   symbols := (literal < 256 | length 257..285 + extra bits, distance 0..31 + extra bits)* 256
//
// It differs from deflate in three places: length symbol 285 is 3 + bits(16) instead of 258,
// distance symbols 30 and 31 (32,769 and 49,153 + bits(14)) are valid, and matches reach back
// up to 65,536 bytes.
#include "archive/zip/legacy/legacy_decoding.h"

namespace archive::zip::legacy {
namespace {

constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::uint16_t distance_base[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                             17,   25,   33,   49,    65,    97,    129,   193,
                                             257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                             4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t distance_extra[32] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                             4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                             10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::uint8_t length_code_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

decode_result inflate_symbols(lsb_bit_reader& bits, const canonical_code& literals,
                              const canonical_code& distances, bounded_output& output) {
    for (;;) {
        const int symbol = literals.decode(bits);
        if (bits.overrun()) return failure("compressed data ends early");
        if (symbol < 0) return failure("bad literal code");
        if (symbol < 256) {
            if (!output.put(static_cast<std::uint8_t>(symbol)))
                return failure("more data than the declared size");
            continue;
        }
        if (symbol == 256) return decoded();
        const int length_symbol = symbol - 257;
        if (length_symbol >= 29) return failure("bad length symbol");
        const std::size_t length =
            length_base[length_symbol] + bits.read(length_extra[length_symbol]);
        const int distance_symbol = distances.decode(bits);
        if (distance_symbol < 0) return failure("bad distance code");
        const std::size_t distance =
            distance_base[distance_symbol] + bits.read(distance_extra[distance_symbol]);
        if (bits.overrun()) return failure("compressed data ends early");
        if (distance > output.produced()) return failure("match before the start of data");
        if (!output.copy(distance, length)) return failure("more data than the declared size");
    }
}

decode_result read_dynamic_codes(lsb_bit_reader& bits, canonical_code& literals,
                                 canonical_code& distances) {
    const int literal_count = static_cast<int>(bits.read(5)) + 257;
    const int distance_count = static_cast<int>(bits.read(5)) + 1;
    const int length_count = static_cast<int>(bits.read(4)) + 4;
    std::uint8_t code_lengths[19] = {};
    for (int i = 0; i < length_count; ++i)
        code_lengths[length_code_order[i]] = static_cast<std::uint8_t>(bits.read(3));
    canonical_code length_code;
    if (!decodes(length_code.build(code_lengths)))
        return failure("code-length code is not a prefix code");

    std::uint8_t lengths[288 + 32] = {};
    const int total = literal_count + distance_count;
    int index = 0;
    while (index < total) {
        const int symbol = length_code.decode(bits);
        if (bits.overrun()) return failure("compressed data ends early");
        if (symbol < 0) return failure("bad code-length code");
        if (symbol < 16) {
            lengths[index++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        int times = 0;
        if (symbol == 16) {
            if (index == 0) return failure("length repeat with no previous length");
            repeated = lengths[index - 1];
            times = 3 + static_cast<int>(bits.read(2));
        } else if (symbol == 17) {
            times = 3 + static_cast<int>(bits.read(3));
        } else {
            times = 11 + static_cast<int>(bits.read(7));
        }
        if (index + times > total) return failure("code lengths run past their count");
        while (times-- > 0) lengths[index++] = repeated;
    }
    if (lengths[256] == 0) return failure("no end-of-block code");
    const auto literal_status =
        literals.build(std::span<const std::uint8_t>(lengths, literal_count));
    const auto distance_status =
        distances.build(std::span<const std::uint8_t>(lengths + literal_count, distance_count));
    if (!decodes(literal_status) || !decodes(distance_status))
        return failure("literal or distance code is not a prefix code");
    return decoded();
}

}  // namespace

decode_result inflate64(decoding::byte_source& compressed, bounded_output& output) {
    lsb_bit_reader bits(compressed);
    canonical_code fixed_literals;
    canonical_code fixed_distances;
    {
        std::uint8_t lengths[288];
        for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        fixed_literals.build(lengths);
        std::uint8_t distance_lengths[32];
        for (auto& length : distance_lengths) length = 5;
        fixed_distances.build(distance_lengths);
    }
    bool final_block = false;
    while (!final_block) {
        final_block = bits.read(1) == 1;
        const std::uint32_t type = bits.read(2);
        if (bits.overrun()) return failure("compressed data ends early");
        if (type == 0) {
            bits.align_to_byte();
            if (bits.bits_left() < 32) return failure("compressed data ends early");
            const std::size_t length = bits.read(16);
            const std::size_t complement = bits.read(16);
            if ((length ^ 0xFFFF) != complement) return failure("stored block length is damaged");
            if (bits.bits_left() < 8 * std::uint64_t{length})
                return failure("compressed data ends early");
            for (std::size_t i = 0; i < length; ++i)
                if (!output.put(static_cast<std::uint8_t>(bits.read(8))))
                    return failure("more data than the declared size");
        } else if (type == 1) {
            const auto result = inflate_symbols(bits, fixed_literals, fixed_distances, output);
            if (!result.ok()) return result;
        } else if (type == 2) {
            canonical_code literals;
            canonical_code distances;
            auto result = read_dynamic_codes(bits, literals, distances);
            if (!result.ok()) return result;
            result = inflate_symbols(bits, literals, distances, output);
            if (!result.ok()) return result;
        } else {
            return failure("bad block type");
        }
    }
    if (!output.reached()) return failure("compressed data ends before the declared size");
    return decoded();
}

}  // namespace archive::zip::legacy
