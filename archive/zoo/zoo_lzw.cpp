// ZOO's LZW (method 1):
//
//   codes := code ... 257, packed least significant bit first with no padding, 9 bits wide
//            at the start and after each clear
//   0..255  a byte;  256  clear: the table restarts, codes are 9 bits again, and the code
//           after it is a byte;  257  the end of the data;
//   258...  table entries, one added per code after the first (none after a clear): the
//           string before it and the first byte of the one it decodes to; the code equal to
//           the next free entry is the previous string plus its own first byte.
// The width grows to w+1 once the next free entry no longer fits w bits, up to 13; the table
// stops growing when full (the writer clears it then).
#include "archive/zoo/zoo_lzw.h"

#include <array>
#include <vector>

#include "archive/decoding/bit_reader.h"

namespace archive::zoo {
namespace {

namespace decoding = archive::decoding;

constexpr unsigned clear_code = 256;
constexpr unsigned end_code = 257;
constexpr unsigned first_free = 258;
constexpr unsigned most_width = 13;
constexpr unsigned table_size = 1u << most_width;

}  // namespace

decoding::decode_result decode_lzw(decoding::byte_source& compressed,
                                   decoding::bounded_output& out) {
    decoding::lsb_bit_reader bits(compressed);
    std::vector<std::uint16_t> prefix(table_size);
    std::vector<std::uint8_t> suffix(table_size);
    std::vector<std::uint16_t> length(table_size);
    std::vector<std::uint8_t> text(table_size + 1);  // one string, written from its end
    for (unsigned code = 0; code < 256; ++code) {
        suffix[code] = static_cast<std::uint8_t>(code);
        length[code] = 1;
    }

    unsigned width = 9;
    unsigned next_free = first_free;
    int previous = -1;  // no string yet: at the start or just after a clear
    std::uint8_t previous_first = 0;
    auto too_much = [&] {
        return out.refused() ? decoding::refused()
                             : decoding::damaged("more data than the header declares");
    };

    for (;;) {
        const unsigned code = bits.read(static_cast<int>(width));
        if (bits.overrun()) return decoding::damaged("compressed data ends early");
        if (code == end_code) return out.finish();
        if (code == clear_code) {
            width = 9;
            next_free = first_free;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code > 255) return decoding::damaged("LZW code out of range");
            if (!out.put(static_cast<std::uint8_t>(code))) return too_much();
            previous = static_cast<int>(code);
            previous_first = static_cast<std::uint8_t>(code);
            continue;
        }
        if (code > next_free || (code == next_free && next_free >= table_size))
            return decoding::damaged("LZW code out of range");

        // Spell the string out backwards into `text`, ending at its last slot.
        const std::size_t end = text.size();
        std::size_t start = end;
        unsigned walk = code;
        if (code == next_free) {
            text[--start] = previous_first;
            walk = static_cast<unsigned>(previous);
        }
        start -= length[walk];
        std::size_t at = start + length[walk];
        while (walk > 255) {
            text[--at] = suffix[walk];
            walk = prefix[walk];
        }
        text[--at] = static_cast<std::uint8_t>(walk);
        const std::uint8_t first = text[start];
        if (!out.put(std::span<const std::uint8_t>(text.data() + start, end - start)))
            return too_much();

        if (next_free < table_size) {
            prefix[next_free] = static_cast<std::uint16_t>(previous);
            suffix[next_free] = first;
            length[next_free] = static_cast<std::uint16_t>(length[previous] + 1);
            ++next_free;
            if (next_free >= (1u << width) && width < most_width) ++width;
        }
        previous = static_cast<int>(code);
        previous_first = first;
    }
}

}  // namespace archive::zoo
