// Squeeze It's compressed methods. The data is a series of blocks, bits most significant first:
//
//   block    count:14 (symbols in the block, at least 1) codes, then count symbols
//   codes    the code-length code (19 symbols, 5-bit count), the literal/length code (511
//            symbols, 9-bit count, its lengths coded with the first), the distance code (31
//            symbols, 5-bit count)
//   a code   count 0: one symbol of count's width, taking no bits; else count lengths, each 3
//            bits, 7 meaning 7 plus the ones that follow it (up to 16); in the code-length code
//            after its third length 2 bits of zero lengths to insert
//   lengths  of the literal/length code, in the code-length code: 0 one zero, 1 3-18 zeros
//            (4 bits), 2 20 zeros plus 7-bit counts while they are 127, n > 2 the length n - 2
//   symbol   0-255 a literal; 256 and up a match, its length 3 and up, then its distance
//
// Lengths: methods 1 and 2 take symbol - 253, with one bit more for symbols 448 and up; methods
// 3 and 4 give symbols 256-287 a base and extra bits (and take symbol - 253 above them).
// Distances: methods 1 and 3 a class c (0, 1, or 2^(c-1) and c - 1 bits), methods 2 and 4 a
// base and extra bits from Squeeze It's own table. A match copies from distance + 1 back in a
// 32 KB window that starts as zeros with 64 blanks at its end.
#include "archive/sqz/sqz_decoder.h"

#include <array>

#include "archive/decoding/bit_reader.h"
#include "archive/decoding/prefix_code.h"

namespace archive::sqz {

using archive::decoding::bit_order;
using archive::decoding::bounded_output;
using archive::decoding::byte_source;
using archive::decoding::damaged;
using archive::decoding::decode_result;
using archive::decoding::msb_bit_reader;

namespace {

using code = archive::decoding::prefix_code<bit_order::msb_first, 10>;

constexpr int length_code_symbols = 19;
constexpr int symbol_count = 511;
constexpr int distance_symbols = 31;
constexpr int shortest_match = 3;

constexpr std::array<std::uint8_t, 32> length_extra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
constexpr std::array<std::uint16_t, 32> length_base = {
    0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,  24,  28,
    32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448};
constexpr std::array<std::uint8_t, 31> distance_extra = {0, 0,  0,  0,  0,  1,  1,  2,  2, 3, 3,
                                                         4, 4,  5,  5,  6,  6,  7,  7,  8, 8, 9,
                                                         9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint16_t, 31> distance_base = {
    0,   1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,   129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// What the window holds before the first byte, `back` bytes before it: the last 64 of its
// 32 KB are blanks, the rest zeros.
std::uint8_t before_start(std::uint64_t back) {
    return ((window_size - back % window_size) % window_size) >= window_size - 64 ? 0x20 : 0x00;
}

class block_decoder {
  public:
    block_decoder(int method, byte_source& data, bounded_output& out)
        : method_(method), bits_(data), out_(out) {}

    decode_result run() {
        std::uint32_t left = 0;
        while (!out_.reached()) {
            if (bits_.overrun()) return damaged("the archive ends inside its data");
            if (left == 0) {
                left = bits_.read(14);
                if (left == 0) return damaged("a block of no symbols");
                if (!read_codes()) return damaged(problem_);
            }
            --left;
            const int symbol = symbols_.decode(bits_);
            if (symbol < 0) return damaged("a code no symbol has");
            if (symbol < 256) {
                if (!out_.put(static_cast<std::uint8_t>(symbol))) return past_end();
                continue;
            }
            const std::uint32_t length = match_length(static_cast<std::uint32_t>(symbol));
            const int distance_class = distances_.decode(bits_);
            if (distance_class < 0) return damaged("a code no symbol has");
            std::uint64_t back = 0;
            if (method_ == 2 || method_ == 4) {
                back = distance_base[distance_class] + bits_.read(distance_extra[distance_class]);
            } else if (distance_class < 2) {
                back = static_cast<std::uint64_t>(distance_class);
            } else {
                if (distance_class > 16) return damaged("a distance past the window");
                back = (std::uint64_t{1} << (distance_class - 1)) + bits_.read(distance_class - 1);
            }
            // The ring is 32 KB: a distance past it comes round again.
            const std::size_t distance = static_cast<std::size_t>(back % window_size) + 1;
            if (!copy(distance, length)) return past_end();
        }
        if (bits_.overrun()) return damaged("the archive ends inside its data");
        return out_.finish();
    }

  private:
    std::uint32_t match_length(std::uint32_t symbol) {
        if (method_ <= 2) {
            if (symbol >= 0x1C0) symbol = ((symbol - 0x1C0) << 1) + bits_.read(1) + 0x1C0;
            return symbol - 0x100 + shortest_match;
        }
        if (symbol < 0x120) {
            const std::size_t i = symbol - 0x100;
            return length_base[i] + bits_.read(length_extra[i]) + shortest_match;
        }
        return symbol - 0x100 + shortest_match;
    }

    bool copy(std::size_t distance, std::uint32_t length) {
        if (distance <= out_.produced()) return out_.copy(distance, length);
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint64_t made = out_.produced();
            const std::uint8_t byte =
                distance <= made ? out_.byte_back(distance) : before_start(distance - made);
            if (!out_.put(byte)) return false;
        }
        return true;
    }

    decode_result past_end() {
        if (out_.refused()) return archive::decoding::refused();
        return damaged("longer than its header declares");
    }

    // A code's lengths as 3 bits each, 7 and up counted on in ones; `zeros_after` (the
    // code-length code's 3) is followed by 2 bits of zero lengths.
    bool read_lengths(code& into, int symbols, int zeros_after) {
        const std::uint32_t count = bits_.read(5);
        if (count == 0) {
            const std::uint32_t only = bits_.read(5);
            if (static_cast<int>(only) >= symbols)
                return fail("a code of a symbol it does not have");
            into.build_single(static_cast<int>(only));
            return true;
        }
        if (static_cast<int>(count) > symbols) return fail("a code of more symbols than it has");
        std::array<std::uint8_t, 32> lengths{};
        for (std::uint32_t i = 0; i < count;) {
            const std::uint32_t ahead = bits_.peek(16);
            std::uint8_t length = static_cast<std::uint8_t>(ahead >> 13);
            if (length == 7) {
                for (std::uint32_t mask = 0x1000; mask != 0 && (ahead & mask) && length < 16;
                     mask >>= 1)
                    ++length;
            }
            bits_.skip(length < 7 ? 3 : length - 3);
            lengths[i++] = length;
            if (static_cast<int>(i) == zeros_after) i += bits_.read(2);
        }
        return build(into, std::span(lengths.data(), static_cast<std::size_t>(symbols)));
    }

    bool read_symbol_lengths() {
        const std::uint32_t count = bits_.read(9);
        if (count == 0) {
            const std::uint32_t only = bits_.read(9);
            if (only >= symbol_count) return fail("a code of a symbol it does not have");
            symbols_.build_single(static_cast<int>(only));
            return true;
        }
        if (count > symbol_count) return fail("a code of more symbols than it has");
        std::array<std::uint8_t, symbol_count> lengths{};
        for (std::uint32_t i = 0; i < count;) {
            if (bits_.overrun()) return fail("the archive ends inside its data");
            const int coded = length_code_.decode(bits_);
            if (coded < 0) return fail("a code no symbol has");
            if (coded > 2) {
                lengths[i++] = static_cast<std::uint8_t>(coded - 2);
                continue;
            }
            std::uint32_t zeros = 1;
            if (coded == 1) {
                zeros = bits_.read(4) + 3;
            } else if (coded == 2) {
                zeros = 20;
                for (std::uint32_t more = 127; more == 127 && !bits_.overrun();) {
                    more = bits_.read(7);
                    zeros += more;
                }
            }
            i = zeros < count - i ? i + zeros : count;  // zeros, already there
        }
        return build(symbols_, lengths);
    }

    bool read_codes() {
        return read_lengths(length_code_, length_code_symbols, 3) && read_symbol_lengths() &&
               read_lengths(distances_, distance_symbols, -1);
    }

    bool build(code& into, std::span<const std::uint8_t> lengths) {
        const auto shape = into.build(lengths);
        if (shape == archive::decoding::code_shape::complete) return true;
        bool any = false;
        for (const auto length : lengths) any = any || length != 0;
        if (!any) return fail("a code of no symbols");
        return archive::decoding::decodes(shape) || fail("a code of impossible lengths");
    }

    bool fail(const char* problem) {
        problem_ = problem;
        return false;
    }

    int method_;
    msb_bit_reader bits_;
    bounded_output& out_;
    code length_code_, symbols_, distances_;
    const char* problem_ = "";
};

}  // namespace

decode_result decode_squeezed(int method, byte_source& data, bounded_output& out) {
    return block_decoder(method, data, out).run();
}

}  // namespace archive::sqz
