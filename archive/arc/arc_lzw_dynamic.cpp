// LZW with growing code widths, as the crunched (8) and squashed (9) members are written.
//
// Byte grammar of a method 8 member:   max_width:u8 (9..12, in practice 12)  codes
//              of a method 9 member:   codes                  (max_width 13)
// codes: LZW codes packed least significant bit first, starting 9 bits wide. Codes go in
// groups of eight (a group is `width` bytes); when the width grows, or after the clear code,
// the rest of the current group is padding and the next code starts a new group.
//   0..255  a byte;  256  clear: the table restarts and codes are 9 bits again;
//   257...  table entries, one added per code after the first (none after a clear);
//   the code equal to the next free entry is the previous string plus its own first byte.
// The width grows to w+1 once the next free entry no longer fits w bits, up to max_width; the
// table stops growing when full. The data ends where fewer bits than a code remain.
#include "archive/arc/arc_lzw_dynamic.h"

#include <array>
#include <vector>

#include "archive/arc/arc_rle90.h"
#include "archive/decoding/bit_reader.h"

namespace archive::arc {

namespace {

constexpr unsigned clear_code = 256;
constexpr unsigned first_free = 257;

template <class Sink>
void decode_lzw(decoding::lsb_bit_reader& bits, unsigned max_width, Sink& out) {
    const unsigned table_size = 1u << max_width;
    std::vector<std::uint16_t> prefix(table_size);
    std::vector<std::uint8_t> suffix(table_size);
    std::vector<std::uint16_t> length(table_size);
    std::vector<std::uint8_t> text(table_size + 1);  // one string, written from its end
    for (unsigned code = 0; code < 256; ++code) {
        suffix[code] = static_cast<std::uint8_t>(code);
        length[code] = 1;
    }

    unsigned width = 9;
    unsigned group_codes = 0;  // codes read in the current group of eight
    unsigned next_free = first_free;
    int previous = -1;  // no string yet: at the start or just after a clear
    std::uint8_t previous_first = 0;

    auto start_new_group = [&] {
        for (unsigned padding = group_codes == 0 ? 0 : (8 - group_codes) * width; padding > 0;) {
            const unsigned part = padding < 32 ? padding : 32;
            bits.skip(static_cast<int>(part));
            padding -= part;
        }
        group_codes = 0;
    };

    for (;;) {
        if (next_free > (1u << width) - 1 && width < max_width) {
            start_new_group();
            ++width;
        }
        if (bits.bits_left() < width) break;
        unsigned code = bits.read(static_cast<int>(width));
        group_codes = (group_codes + 1) & 7;

        if (code == clear_code) {
            start_new_group();
            width = 9;
            next_free = first_free;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code > 255) throw decode_failure("LZW code out of range");
            out.put(static_cast<std::uint8_t>(code));
            previous = static_cast<int>(code);
            previous_first = static_cast<std::uint8_t>(code);
            continue;
        }
        if (code > next_free || (code == next_free && next_free >= table_size))
            throw decode_failure("LZW code out of range");

        // Spell the string out backwards into `text`, ending at its last slot.
        std::size_t end = text.size();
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
        std::uint8_t first = text[start];
        out.put(std::span<const std::uint8_t>(text.data() + start, end - start));

        if (next_free < table_size) {
            prefix[next_free] = static_cast<std::uint16_t>(previous);
            suffix[next_free] = first;
            length[next_free] = static_cast<std::uint16_t>(length[previous] + 1);
            ++next_free;
        }
        previous = static_cast<int>(code);
        previous_first = first;
    }
}

}  // namespace

void uncrunch_dynamic(decoding::byte_source& input, decoded_output& out) {
    decoding::lsb_bit_reader bits(input);
    if (bits.bits_left() < 8) throw decode_failure("compressed data ends early");
    unsigned max_width = bits.read(8);
    if (max_width < 9 || max_width > 12) throw decode_failure("unknown LZW code width");
    rle90_expander expander(out);
    decode_lzw(bits, max_width, expander);
}

void unsquash(decoding::byte_source& input, decoded_output& out) {
    decoding::lsb_bit_reader bits(input);
    decode_lzw(bits, 13, out);
}

}  // namespace archive::arc
