// KWAJ's method 3, bits read from each byte's highest down:
//
//   data    := kind:4 {6} lengths{5} item ...     the sixth kind is padding
//   lengths := the code lengths of, in order, MATCHLEN (16 symbols), MATCHLEN2 (16), LITLEN
//              (32), OFFSET (64) and LITERAL (256), by their kind:
//              0  none stored: every symbol 4, 5, 6 or 8 bits (16, 32, 64, 256 symbols)
//              1  first:4, then per symbol 0 (the same), 10 (one more) or 11 length:4
//              2  first:4, then per symbol sel:2, 3: length:4, else previous + sel - 1
//              3  length:4 per symbol
//   item    := MATCHLEN code  (MATCHLEN2 right after a run of fewer than 32 literals)
//              code 0: LITLEN run, then run + 1 LITERAL codes (a run of 31 is no short run)
//              code c: a match of c + 2 bytes, OFFSET high, low:6: distance high << 6 | low
//
// The 4,096-byte window starts full of blanks; distance 0 is 4,096 back. The data has no end
// mark: it ends where a code would need bits past its last byte.
#include "archive/ms_compress/kwaj_lzh.h"

#include <array>

#include "archive/decoding/bit_reader.h"
#include "archive/decoding/prefix_code.h"

namespace archive::ms_compress {
namespace {

namespace decoding = archive::decoding;
using code = decoding::prefix_code<decoding::bit_order::msb_first, 10>;

// Reads the lengths of one code; false for a kind past 3 or a length outside 0..16.
bool read_lengths(decoding::msb_bit_reader& bits, unsigned kind, std::span<std::uint8_t> lengths) {
    const std::size_t count = lengths.size();
    if (kind > 3) return false;
    int length = kind == 0 ? (count == 16   ? 4
                              : count == 32 ? 5
                              : count == 64 ? 6
                                            : 8)
                           : static_cast<int>(bits.read(4));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (kind == 1) {
                if (bits.read(1) == 1) length = bits.read(1) == 0 ? length + 1 : bits.read(4);
            } else if (kind == 2) {
                const int select = static_cast<int>(bits.read(2));
                length = select == 3 ? static_cast<int>(bits.read(4)) : length + select - 1;
            } else if (kind == 3) {
                length = static_cast<int>(bits.read(4));
            }
        }
        if (length < 0 || length > 16) return false;
        lengths[i] = static_cast<std::uint8_t>(length);
    }
    return true;
}

// A code that decodes: complete, or no symbols at all (any use of it is then damage).
bool build(code& into, std::span<const std::uint8_t> lengths) {
    const auto shape = into.build(lengths);
    if (shape == decoding::code_shape::complete) return true;
    for (const auto length : lengths)
        if (length != 0) return false;
    return shape == decoding::code_shape::incomplete;
}

}  // namespace

decoding::decode_result decode_kwaj_lzh(decoding::byte_source& compressed,
                                        decoding::bounded_output& out) {
    out.set_window_fill(' ');
    if (out.reached()) return out.finish();
    decoding::msb_bit_reader bits(compressed);
    unsigned kinds[6];
    for (unsigned& kind : kinds) kind = bits.read(4);
    static constexpr std::size_t sizes[5] = {16, 16, 32, 64, 256};
    std::array<code, 5> codes;
    std::array<std::uint8_t, 256> lengths{};
    for (int i = 0; i < 5; ++i) {
        const auto these = std::span(lengths).first(sizes[i]);
        if (!read_lengths(bits, kinds[i], these) || !build(codes[i], these))
            return decoding::damaged("bad code lengths");
    }
    if (bits.overrun()) return decoding::damaged("compressed data ends early");
    code& match_length = codes[0];
    code& short_run_match_length = codes[1];
    code& literal_run = codes[2];
    code& offset = codes[3];
    code& literal = codes[4];

    const auto too_much = [&] { return out.refused() ? decoding::refused() : out.finish(); };
    bool after_short_run = false;
    // A symbol, or -1 at the end of the data; -2 for a pattern no symbol has.
    const auto next = [&](const code& from) {
        const int symbol = from.decode(bits);
        if (bits.overrun()) return -1;
        return symbol < 0 ? -2 : symbol;
    };
    while (!out.reached()) {
        const int length = next(after_short_run ? short_run_match_length : match_length);
        if (length == -1) break;
        if (length == -2) return decoding::damaged("bad code");
        if (length > 0) {
            after_short_run = false;
            const int high = next(offset);
            if (high == -1) break;
            if (high == -2) return decoding::damaged("bad code");
            const std::uint32_t low = bits.read(6);
            if (bits.overrun()) break;
            std::size_t distance = static_cast<std::size_t>(high) << 6 | low;
            if (distance == 0) distance = kwaj_lzh_window;
            const std::size_t fits =
                std::min<std::uint64_t>(static_cast<std::uint64_t>(length) + 2, out.room());
            if (!out.copy(distance, fits)) return too_much();
            continue;
        }
        const int run = next(literal_run);
        if (run == -1) break;
        if (run == -2) return decoding::damaged("bad code");
        after_short_run = run != 31;
        for (int i = 0; i <= run && !out.reached(); ++i) {
            const int byte = next(literal);
            if (byte == -1) return out.finish();
            if (byte == -2) return decoding::damaged("bad code");
            if (!out.put(static_cast<std::uint8_t>(byte))) return too_much();
        }
    }
    return out.finish();
}

}  // namespace archive::ms_compress
