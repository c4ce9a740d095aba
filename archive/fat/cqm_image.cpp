// CopyQM (CQM) images. Byte grammar (numbers little endian):
//   image   := header comment data
//   header  := 133 bytes whose sum is 0 (mod 256): "CQ" 14, sector-size:2 at 3, the disk's
//              BPB fields from 5 on (sectors-per-track:2 at 0x10, heads:2 at 0x12),
//              description:60 at 0x1C (NUL-ended), blind:1 at 0x58 (0 a DOS disk copied as far
//              as it is used, 1 a blind copy of every track, 2 HFS), density:1 at 0x59,
//              used-cylinders:1 at 0x5A, cylinders:1 at 0x5B, data-crc:4 at 0x5C,
//              comment-length:2 at 0x6F, first-sector - 1 at 0x71, interleave:1 at 0x74,
//              skew:1 at 0x75, the checksum byte at 0x84
//   comment := comment-length bytes
//   data    := run*, the disk's bytes cylinder by cylinder, head by head, sector by sector:
//              run := length:2 (signed) then, length > 0, that many bytes; length < 0, one
//              byte standing for -length copies of it
//   The data ends after the used cylinders; those after them read as F6 (never written).
//   data-crc: CRC-32 of the decoded bytes with CopyQM's table index of 6 bits:
//   crc = T[(crc ^ byte) & 0x3F] ^ crc >> 8 from 0, T the reflected CRC-32 table; 0 when the
//   image keeps none.
#include <array>
#include <cstring>

#include "archive/decoding/le_cursor.h"
#include "archive/fat/sector_map.h"

namespace archive::fat {
namespace {

constexpr std::size_t header_size = 133;

constexpr std::array<std::uint32_t, 64> crc_table = [] {
    std::array<std::uint32_t, 64> table{};
    for (std::uint32_t i = 0; i < 64; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}();

std::string text_of(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t ch : bytes) {
        if (ch == 0) break;
        text += (ch < 0x20 || ch == 0x7F) ? ' ' : static_cast<char>(ch);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

bool looks_like_cqm(std::span<const std::uint8_t> b) {
    if (b.size() < header_size || b[0] != 'C' || b[1] != 'Q' || b[2] != 0x14) return false;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < header_size; ++i) sum = static_cast<std::uint8_t>(sum + b[i]);
    return sum == 0;
}

unwrap_result unwrap_cqm(std::span<const std::uint8_t> b) {
    unwrap_result result;
    if (!looks_like_cqm(b)) {
        result.problem = "not a CQM image (no CopyQM header)";
        return result;
    }
    decoding::le_cursor fields(b);
    const std::uint32_t sector = fields.u16_at(0x03), per_track = fields.u16_at(0x10),
                        heads = fields.u16_at(0x12);
    const std::uint32_t used = fields.u8_at(0x5A), cylinders = fields.u8_at(0x5B);
    const std::uint32_t stored_crc = fields.u32_at(0x5C);
    const std::size_t comment_length = fields.u16_at(0x6F);
    static const char* const kinds[] = {"a DOS disk", "a blind copy", "an HFS disk"};
    const std::string description = text_of(b.subspan(0x1C, 60));
    result.notes.push_back("CQM image" + (description.empty() ? "" : ": " + description) +
                           (b[0x58] < 3 ? std::string(" (") + kinds[b[0x58]] + ")" : ""));
    if (sector < 128 || sector > 8192 || (sector & (sector - 1)) != 0 || per_track == 0 ||
        per_track > 255 || heads == 0 || heads > 2 || cylinders == 0) {
        result.problem = "damaged CQM header: no disk of its geometry";
        return result;
    }
    const std::uint64_t track = std::uint64_t{sector} * per_track;
    const std::uint64_t size = track * heads * cylinders;
    if (size > floppy_bytes_limit) {
        result.problem = "CQM image lays out more than 3 MB of sectors: it is no floppy disk";
        return result;
    }
    if (b.size() - header_size < comment_length) {
        result.problem = "CQM image cut short inside its comment";
        return result;
    }
    const std::string comment = text_of(b.subspan(header_size, comment_length));
    if (!comment.empty()) result.notes.push_back("Comment: " + comment);

    unwrapped_disk disk;
    disk.bytes.assign(static_cast<std::size_t>(size), 0xF6);
    const std::uint64_t expected =
        track * heads * std::min(used == 0 ? cylinders : used, cylinders);
    std::uint64_t filled = 0;
    std::uint32_t crc = 0;
    std::string damage;
    std::size_t at = header_size + comment_length;
    while (filled < expected && at < b.size()) {
        if (at > floppy_image_limit) {
            damage = std::string("CQM image ") + beyond_a_floppy;
            break;
        }
        if (b.size() - at < 2) {
            at = b.size();
            break;
        }
        const auto length = static_cast<std::int16_t>(fields.u16_at(at));
        at += 2;
        const std::uint64_t count = length < 0 ? std::uint64_t(-std::int32_t{length}) : length;
        if (count > size - filled) {
            damage = "CQM data runs past the end of the disk";
            break;
        }
        std::uint8_t* into = disk.bytes.data() + filled;
        if (length < 0) {
            if (at >= b.size()) break;
            std::memset(into, b[at++], count);
        } else {
            if (b.size() - at < count) {
                std::memcpy(into, b.data() + at, b.size() - at);
                filled += b.size() - at;
                at = b.size();
                break;
            }
            std::memcpy(into, b.data() + at, count);
            at += count;
        }
        for (std::uint64_t i = 0; i < count; ++i)
            crc = crc_table[(crc ^ into[i]) & 0x3F] ^ (crc >> 8);
        filled += count;
    }
    if (filled < expected) {
        // Whole sectors only count: the one the cut falls in is lost with those after it.
        const std::uint64_t whole = filled / sector * sector;
        disk.mark_lost(whole, expected - whole);
        const std::uint64_t first = whole / sector;
        result.problem =
            (damage.empty() ? "CQM image cut short" : damage) + ": its data ends at cylinder " +
            std::to_string(first / per_track / heads) + " head " +
            std::to_string(first / per_track % heads) + " sector " +
            std::to_string(first % per_track + 1) + ", " +
            std::to_string((expected - whole) / sector) + " sectors missing from there on";
    } else if (!damage.empty()) {
        result.problem = damage;
    } else if (stored_crc != 0 && crc != stored_crc) {
        result.problem =
            "CQM data CRC error (the disk's bytes are not those copied): the files "
            "read from it may be damaged";
    }
    result.disk = std::move(disk);
    return result;
}

}  // namespace archive::fat
