// The two headers of squeezed files, little-endian:
//
//   sq      := 76 FF checksum:2 name NUL tree [FF77 date:2 time:2 sum:2] padding
//   sq2     := FA FF name NUL date-text NUL unknown:2 checksum:2 date:2 time:2 tree padding
//   tree    := node_count:2 (0..256) { child0:s16 child1:s16 }{node_count} bits   (ARC method 4)
//   padding := { 1A | 00 }   up to the end of a 128-byte record
//
// checksum is the low 16 bits of the sum of the unsqueezed bytes; date and time are DOS's. The
// stamp after SQ's end code starts at the first byte after it; sum is the low 16 bits of
// FF77 + date + time. SQ2's date-text is the date as text ("05/16/124"); what its two bytes
// after it hold is not known (00 1A in the sample).
#include "archive/cpm/squeezed_header.h"

namespace archive::cpm {
namespace {

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

constexpr std::size_t most_name_bytes = 255;

// The NUL-ended text at `at`: its end, or nothing when it is empty, too long or holds control
// characters.
std::optional<std::size_t> text_end(std::span<const std::uint8_t> head, std::size_t at) {
    for (std::size_t i = at; i < head.size() && i - at <= most_name_bytes; ++i) {
        if (head[i] == 0) return i == at ? std::nullopt : std::optional<std::size_t>(i);
        if (head[i] < 0x20 || head[i] == 0x7F) return std::nullopt;
    }
    return std::nullopt;
}

bool tree_follows(std::span<const std::uint8_t> head, std::size_t at) {
    return at + 2 <= head.size() && le16(head, at) <= 256;
}

}  // namespace

std::optional<squeezed_header> read_squeezed_header(std::span<const std::uint8_t> head) {
    if (head.size() < 4 || head[1] != 0xFF) return std::nullopt;
    squeezed_header header;
    if (head[0] == 0x76) {
        header.checksum = le16(head, 2);
        const auto end = text_end(head, 4);
        if (!end) return std::nullopt;
        header.name.assign(head.begin() + 4, head.begin() + static_cast<std::ptrdiff_t>(*end));
        header.data_offset = *end + 1;
    } else if (head[0] == 0xFA) {
        header.sq2 = true;
        const auto name_end = text_end(head, 2);
        if (!name_end) return std::nullopt;
        const auto date_end = text_end(head, *name_end + 1);
        if (!date_end || *date_end + 9 > head.size()) return std::nullopt;
        header.name.assign(head.begin() + 2, head.begin() + static_cast<std::ptrdiff_t>(*name_end));
        header.checksum = le16(head, *date_end + 3);
        header.dos_date_time =
            std::uint32_t{le16(head, *date_end + 5)} << 16 | le16(head, *date_end + 7);
        header.data_offset = *date_end + 9;
    } else {
        return std::nullopt;
    }
    if (!tree_follows(head, header.data_offset)) return std::nullopt;
    return header;
}

std::optional<std::uint32_t> squeezed_trailer_stamp(std::span<const std::uint8_t> tail) {
    std::size_t end = tail.size();
    while (end > 0 && (tail[end - 1] == 0x1A || tail[end - 1] == 0x00) && tail.size() - end < 128)
        --end;
    // The stamp may also end inside the padding when its own last bytes are 00 or 1A.
    for (std::size_t stop = end; stop <= tail.size() && stop <= end + 8; ++stop) {
        if (stop < 8) continue;
        const std::size_t at = stop - 8;
        if (tail[at] != 0x77 || tail[at + 1] != 0xFF) continue;
        const std::uint16_t date = le16(tail, at + 2), time = le16(tail, at + 4);
        if (static_cast<std::uint16_t>(0xFF77 + date + time) != le16(tail, at + 6)) continue;
        return std::uint32_t{date} << 16 | time;
    }
    return std::nullopt;
}

archive::detection detect_squeezed(std::span<const std::uint8_t> head, std::uint64_t) {
    return read_squeezed_header(head) ? archive::detection::archive : archive::detection::none;
}

}  // namespace archive::cpm
