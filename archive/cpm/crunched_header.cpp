// The header of crunched files:
//
//   crunch := 76 FE text NUL reference:1 version:1 check:1 spare:1 codes [sum:2]
//   text   := name [" [" comment "]"]     name: up to its '.' and three more characters,
//                                          blanks at its end not part of it
//   reference, version := 0x10-0x1F for version 1.x, 0x20-0x2F for 2.x (the LZW, crunch_decoder)
//   check  := 0: the codes are followed, from the next byte, by the low 16 bits of the sum of
//             the uncrunched bytes; anything else: nothing follows
// (76 FD is CRLZH's LZHUF, not read here.)
#include "archive/cpm/crunched_header.h"

namespace archive::cpm {
namespace {

constexpr std::size_t most_text_bytes = 255;

bool version_byte(std::uint8_t value) {
    return value >= 0x10 && value <= 0x2F;
}

}  // namespace

std::optional<crunched_header> read_crunched_header(std::span<const std::uint8_t> head) {
    if (head.size() < 8 || head[0] != 0x76 || head[1] != 0xFE || head[2] == 0) return std::nullopt;
    std::size_t end = 2;
    while (end < head.size() && head[end] != 0) {
        if (head[end] < 0x20 || end - 2 > most_text_bytes) return std::nullopt;
        ++end;
    }
    if (end + 5 > head.size() || !version_byte(head[end + 1]) || !version_byte(head[end + 2]))
        return std::nullopt;
    crunched_header header;
    const std::string text(head.begin() + 2, head.begin() + static_cast<std::ptrdiff_t>(end));
    header.name = text;
    const auto dot = text.find('.');
    if (dot != std::string::npos) {
        std::size_t length = std::min(text.size(), dot + 4);
        while (length > dot + 1 && text[length - 1] == ' ') --length;
        header.name = text.substr(0, length);
        if (dot + 7 < text.size() && text[dot + 4] == ' ' && text[dot + 5] == '[' &&
            text.back() == ']')
            header.comment = text.substr(dot + 6, text.size() - dot - 7);
    }
    header.reference_version = head[end + 1];
    header.version = head[end + 2];
    header.has_checksum = head[end + 3] == 0;
    header.data_offset = end + 5;
    return header;
}

archive::detection detect_crunched(std::span<const std::uint8_t> head, std::uint64_t) {
    return read_crunched_header(head) ? archive::detection::archive : archive::detection::none;
}

}  // namespace archive::cpm
