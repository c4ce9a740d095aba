// TeleDisk (TD0) images. Byte grammar (numbers little endian):
//   image   := header [comment] track* end
//   header  := "TD" (normal) or "td" (advanced compression) volume:1 check:1 version:1
//              rate:1 drive:1 stepping:1 (bit 7: a comment follows) dos:1 sides:1 crc:2
//              (the CRC-16 of the ten bytes before it)
//   After the header an advanced image holds the rest compressed: LZSS with adaptive Huffman
//   codes (the LZHUF of LHarc's -lh1-): a 4,096-byte window starting with 4,036 blanks, symbols
//   0-255 literal bytes and 256-313 matches of symbol - 253 bytes; a match's position is a
//   byte whose first 3-8 bits code its upper six bits (1 code of 3 bits, 3 of 4, 8 of 5, 12 of
//   6, 24 of 7, 16 of 8, in order) and six more bits; the bytes start position + 1 back.
//   comment := crc:2 length:2 year-1900:1 month:1 day:1 hour:1 minute:1 second:1 text:length
//              (the CRC of the eight bytes after it and the text; lines end in NUL)
//   track   := sectors:1 cylinder:1 head:1 crc:1 (the CRC's low byte over the three before)
//              sector{sectors}; sectors = 0xFF is the end
//   sector  := cylinder:1 head:1 id:1 size:1 (128 << size) flags:1 crc:1 (the CRC's low byte
//              over the sector's bytes) [data], data unless flags has 0x10 (left out: unused
//              by DOS) or 0x20 (an ID without data); 0x01 a repeat of a sector of the track,
//              0x02 read with a data error, 0x04 a deleted-data mark
//   data    := length:2 (counting the method) method:1 then, by method:
//              0 the bytes; 1 count:2 pattern:2 (the two bytes over and over);
//              2 blocks up to the sector's size: 0 length:1 bytes:length, or n > 0 count:1
//              pattern:(1 << n) repeated count times
//   CRC-16: polynomial 0xA097, most significant bit first, from 0.
#include <array>
#include <cstring>

#include "archive/decoding/bit_reader.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/le_cursor.h"
#include "archive/fat/sector_map.h"
#include "archive/lzh/lzh_adaptive_code.h"

namespace archive::fat {
namespace {

constexpr std::array<std::uint16_t, 256> crc_table = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 8;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x8000) ? (c << 1) ^ 0xA097 : c << 1;
        table[i] = static_cast<std::uint16_t>(c);
    }
    return table;
}();

std::uint16_t td0_crc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0) {
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ crc_table[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

// The upper six bits of an advanced image's match positions, by the byte that starts them, and
// the bits their code takes.
struct position_codes {
    std::array<std::uint8_t, 256> upper{}, length{};
};
constexpr position_codes position_table = [] {
    position_codes codes;
    constexpr int per_length[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
    int byte = 0, upper = 0;
    for (int length = 3; length <= 8; ++length)
        for (int n = 0; n < per_length[length]; ++n, ++upper)
            for (int k = 0; k < (256 >> length); ++k, ++byte) {
                codes.upper[byte] = static_cast<std::uint8_t>(upper);
                codes.length[byte] = static_cast<std::uint8_t>(length);
            }
    return codes;
}();

// The bytes after an advanced image's header, decoded until its bits end or the limit.
std::vector<std::uint8_t> expand_advanced(std::span<const std::uint8_t> packed, std::size_t limit) {
    constexpr std::size_t window = 4096, lookahead = 60;
    std::array<std::uint8_t, window> ring{};
    std::memset(ring.data(), ' ', window - lookahead);
    std::size_t r = window - lookahead;
    std::vector<std::uint8_t> out;
    out.reserve(limit);  // its pages are taken only as they are written
    decoding::byte_source source(packed);
    decoding::msb_bit_reader bits(source);
    lzh::adaptive_code code = lzh::adaptive_code::of_symbols(256 + lookahead - 2);
    while (out.size() < limit && bits.bits_left() > 0) {
        const int symbol = code.decode(bits);
        if (bits.overrun()) break;
        if (symbol < 256) {
            out.push_back(static_cast<std::uint8_t>(symbol));
            ring[r++ & (window - 1)] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint32_t first = bits.read(8);
        const int extra = position_table.length[first] - 2;
        first = (first << extra) | bits.read(extra);
        if (bits.overrun()) break;
        const std::size_t position =
            std::size_t{position_table.upper[first >> extra]} << 6 | (first & 0x3F);
        const std::size_t from = r - position - 1;
        for (int n = 0; n < symbol - 253; ++n) {
            const std::uint8_t byte = ring[(from + n) & (window - 1)];
            out.push_back(byte);
            ring[r++ & (window - 1)] = byte;
        }
    }
    return out;
}

// Decodes a sector's data block (after its length) into out; false when it does not fill the
// sector exactly.
bool decode_sector(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) {
    if (block.empty()) return false;
    const std::uint8_t method = block[0];
    const auto body = block.subspan(1);
    if (method == 0) {
        if (body.size() != out.size()) return false;
        std::memcpy(out.data(), body.data(), out.size());
        return true;
    }
    if (method == 1) {
        if (body.size() != 4) return false;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = body[2 + i % 2];
        return true;
    }
    if (method != 2) return false;
    std::size_t filled = 0, at = 0;
    while (filled < out.size()) {
        if (body.size() - at < 2) return false;
        const unsigned type = body[at], count = body[at + 1];
        at += 2;
        if (type == 0) {
            if (body.size() - at < count || out.size() - filled < count) return false;
            std::memcpy(out.data() + filled, body.data() + at, count);
            filled += count;
            at += count;
            continue;
        }
        if (type > 8) return false;
        const std::size_t pattern = std::size_t{1} << type;
        if (body.size() - at < pattern || (out.size() - filled) < pattern * count) return false;
        for (unsigned n = 0; n < count; ++n, filled += pattern)
            std::memcpy(out.data() + filled, body.data() + at, pattern);
        at += pattern;
    }
    return at == body.size();
}

}  // namespace

bool looks_like_td0(std::span<const std::uint8_t> b) {
    if (b.size() < 12) return false;
    if (!((b[0] == 'T' && b[1] == 'D') || (b[0] == 't' && b[1] == 'd'))) return false;
    return td0_crc(b.subspan(0, 10)) == decoding::le_cursor(b).u16_at(10);
}

unwrap_result unwrap_td0(std::span<const std::uint8_t> image) {
    unwrap_result result;
    if (!looks_like_td0(image)) {
        result.problem = "not a TD0 image (no TeleDisk header)";
        return result;
    }
    const bool advanced = image[0] == 't';
    result.notes.push_back(std::string("TD0 image") + (advanced ? " (advanced compression)" : "") +
                           ", TeleDisk " + std::to_string(image[4] / 10) + "." +
                           std::to_string(image[4] % 10));
    if (image[2] != 0) {
        result.problem = "TD0 image is a later volume of a set: start from its first (.TD0)";
        return result;
    }
    if (advanced && image[4] < 20) {
        result.problem = "TD0 image of TeleDisk before 2.0's compression: not supported";
        return result;
    }
    std::vector<std::uint8_t> expanded;
    std::span<const std::uint8_t> b = image.subspan(12);
    if (advanced) {
        expanded = expand_advanced(b, floppy_image_limit);
        b = expanded;
    }
    std::size_t at = 0;
    std::vector<std::string> problems;
    if (image[7] & 0x80) {
        if (b.size() < 10 || b.size() - 10 < decoding::le_cursor(b).u16_at(2)) {
            result.problem = "TD0 image cut short inside its comment";
            return result;
        }
        const std::size_t length = decoding::le_cursor(b).u16_at(2);
        if (td0_crc(b.subspan(2, 8 + length)) != decoding::le_cursor(b).u16_at(0))
            problems.push_back("the comment's CRC does not match");
        const auto text = b.subspan(10, length);
        for (std::size_t from = 0; from < text.size();) {
            std::size_t to = from;
            while (to < text.size() && text[to] != 0) ++to;
            const std::string line = printable(text.subspan(from, to - from));
            if (!line.empty()) result.notes.push_back("Comment: " + line);
            from = to + 1;
        }
        at = 10 + length;
    }

    sector_map map;
    std::size_t deleted = 0, tracks = 0, damaged_headers = 0;
    std::string first_damaged;
    bool ended = false;
    std::vector<std::uint8_t> sector;
    auto where = [](unsigned c, unsigned h) {
        return "cylinder " + std::to_string(c) + " head " + std::to_string(h);
    };
    while (!map.too_large()) {
        if (b.size() - at < 1) break;
        if (at > floppy_image_limit) {
            problems.push_back(std::string("the image ") + beyond_a_floppy);
            ended = true;  // said already
            break;
        }
        if (b[at] == 0xFF) {
            ended = true;
            break;
        }
        if (b.size() - at < 4) break;
        const unsigned count = b[at], cylinder = b[at + 1], head = b[at + 2] & 0x7F;
        if ((td0_crc(b.subspan(at, 3)) & 0xFF) != b[at + 3] && damaged_headers++ == 0)
            first_damaged = where(cylinder, head);
        if (head > 1 || ++tracks > 1024) {
            problems.push_back("damaged track header at " + where(cylinder, head));
            ended = true;  // said already
            break;
        }
        at += 4;
        bool cut = false;
        for (unsigned n = 0; n < count && !cut; ++n) {
            if (at > floppy_image_limit) break;  // said at the next track
            if (b.size() - at < 6) {
                cut = true;
                break;
            }
            const unsigned id = b[at + 2], size_code = b[at + 3], flags = b[at + 4];
            const std::uint8_t stored_crc = b[at + 5];
            at += 6;
            const std::uint32_t size = size_code <= 6 ? 128u << size_code : 0;
            if (flags & 0x30) {
                if (size == 0) continue;
                if (flags & 0x10)
                    map.add_fill(cylinder, head, id, size, 0xF6);
                else
                    map.add_lost(cylinder, head, id, size, "no data in the image");
                continue;
            }
            if (b.size() - at < 2 || b.size() - at - 2 < decoding::le_cursor(b).u16_at(at)) {
                if (size != 0) map.add_lost(cylinder, head, id, size, "image cut short");
                cut = true;
                break;
            }
            const std::size_t length = decoding::le_cursor(b).u16_at(at);
            const auto block = b.subspan(at + 2, length);
            at += 2 + length;
            if (size == 0) continue;  // no sector a DOS disk could have
            sector.assign(size, 0);
            if (!decode_sector(block, sector)) {
                map.add_lost(cylinder, head, id, size, "damaged data in the image");
            } else if ((td0_crc(sector) & 0xFF) != stored_crc) {
                map.add_lost(cylinder, head, id, size, "CRC error");
            } else if (flags & 0x02) {
                map.add_lost(cylinder, head, id, size, "read with a data error");
            } else {
                map.add_data(cylinder, head, id, sector);
                if (flags & 0x04) ++deleted;
            }
        }
        if (cut) {
            problems.push_back("the image is cut short in " + where(cylinder, head));
            ended = true;
            break;
        }
    }
    if (damaged_headers > 0)
        problems.insert(problems.begin(),
                        std::to_string(damaged_headers) +
                            (damaged_headers == 1 ? " track header fails" : " track headers fail") +
                            " the CRC check (the first at " + first_damaged + ")");
    if (!ended && !map.too_large()) problems.push_back("the image is cut short (no end mark)");
    unwrap_result laid = map.build("TD0");
    result.disk = std::move(laid.disk);
    result.notes.insert(result.notes.end(), laid.notes.begin(), laid.notes.end());
    if (deleted > 0)
        result.notes.push_back(std::to_string(deleted) +
                               " sectors carry a deleted-data mark (read as data)");
    std::string problem;
    for (const std::string& p : problems) problem += (problem.empty() ? "" : "; ") + p;
    if (!problem.empty()) problem = "TD0 image: " + problem;
    if (!laid.problem.empty()) problem += (problem.empty() ? "" : "; ") + laid.problem;
    result.problem = problem;
    return result;
}

}  // namespace archive::fat
