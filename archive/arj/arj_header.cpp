// Header parsing. Every header, main or local, has this byte grammar (integers little endian):
//
//   header       := 0x60 0xEA basic_size:u16 (basic_size = 0: end of archive)
//                   basic:bytes(basic_size) basic_crc:u32 extended*  0x00 0x00
//   basic        := first_size:u8 archiver_version:u8 minimum_version:u8 host_os:u8 flags:u8
//                   method:u8 file_type:u8 reserved:u8 date_time:u32 compressed_size:u32
//                   original_size:u32 crc:u32 entry_position:u16 attributes:u16 host_data:u16
//                   [extfile_position:u32 when flags has 0x08] more fields up to first_size
//                   name:NUL-terminated comment:NUL-terminated
//   extended     := size:u16 (size > 0) data:bytes(size) crc:u32
//
// basic_size is at most 2,600; first_size counts itself and is at least 30; basic_crc is the
// CRC-32 of the basic bytes. The member's compressed data follows the extended headers.
#include "archive/arj/arj_header.h"

#include <algorithm>
#include <vector>

#include "archive/decoding/crc.h"
#include "archive/decoding/le_cursor.h"

namespace archive::arj {
namespace {

constexpr std::size_t maximum_basic_size = 2600;
constexpr std::size_t minimum_first_size = 30;

// Reads exactly out.size() bytes at offset; false when the volume ends (or fails) first.
bool read_exact(const decoding::archive_input& volume, std::uint64_t offset,
                std::span<std::uint8_t> out) {
    const auto got = volume.read_at(offset, out);
    return got && *got == out.size();
}

}  // namespace

header_result read_header(const decoding::archive_input& volume, std::uint64_t offset) {
    header_result result;
    const std::uint64_t size = volume.size();
    // The signature, the basic header with its CRC and the first extended header's size, in
    // one read (as much of them as the volume holds).
    std::uint8_t at[4 + maximum_basic_size + 4 + 2];
    if (offset > size || size - offset < 4) {
        result.status = header_status::truncated;
        return result;
    }
    const auto got = volume.read_at(
        offset,
        std::span(at, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof at, size - offset))));
    if (!got || *got < 4) {
        result.status = header_status::truncated;
        return result;
    }
    if (at[0] != 0x60 || at[1] != 0xEA) return result;  // not_a_header
    // basic_at: where the basic header starts in what was read.
    constexpr std::size_t basic_at = 4;
    decoding::le_cursor fields(std::span<const std::uint8_t>(at, *got));
    const std::size_t basic_size = fields.u16_at(2);
    if (basic_size == 0) {
        result.status = header_status::end_of_archive;
        result.header.data_offset = offset + 4;
        return result;
    }
    if (basic_size > maximum_basic_size) {
        result.status = header_status::malformed;
        return result;
    }
    const std::uint64_t left = size - offset - 4;
    if (left < basic_size + 4) {
        result.status = header_status::truncated;
        return result;
    }
    const std::uint8_t* basic = at + 4;
    if (archive::decoding::crc32_update(0, std::span<const std::uint8_t>(basic, basic_size)) !=
        fields.u32_at(basic_at + basic_size)) {
        result.status = header_status::bad_crc;
        return result;
    }
    const std::size_t first_size = fields.u8_at(basic_at + 0);
    if (first_size < minimum_first_size || first_size > basic_size) {
        result.status = header_status::malformed;
        return result;
    }
    arj_header& header = result.header;
    header.archiver_version = fields.u8_at(basic_at + 1);
    header.host_os = fields.u8_at(basic_at + 3);
    header.flags = fields.u8_at(basic_at + 4);
    header.method = fields.u8_at(basic_at + 5);
    header.type = fields.u8_at(basic_at + 6);
    header.date_time = fields.u32_at(basic_at + 8);
    header.compressed_size = fields.u32_at(basic_at + 12);
    header.original_size = fields.u32_at(basic_at + 16);
    header.crc = fields.u32_at(basic_at + 20);
    header.entry_position = fields.u16_at(basic_at + 24);
    header.attributes = fields.u16_at(basic_at + 26);
    if ((header.flags & flag::extfile) != 0 && first_size >= 34)
        header.extfile_position = fields.u32_at(basic_at + 30);

    const std::uint8_t* strings = basic + first_size;
    const std::uint8_t* end = basic + basic_size;
    const std::uint8_t* name_end = std::find(strings, end, 0);
    if (name_end == end) {
        result.status = header_status::malformed;
        return result;
    }
    header.name.assign(strings, name_end);
    const std::uint8_t* comment_end = std::find(name_end + 1, end, 0);
    header.comment.assign(name_end + 1, comment_end);

    // Extended headers are skipped: only their sizes are read.
    std::uint64_t next = offset + 4 + basic_size + 4;
    for (;;) {
        std::uint8_t size_bytes[2];
        if (size - next < 2) {
            result.status = header_status::truncated;
            return result;
        }
        if (next + 2 <= offset + *got) {
            std::copy_n(at + (next - offset), 2, size_bytes);
        } else if (!read_exact(volume, next, size_bytes)) {
            result.status = header_status::truncated;
            return result;
        }
        const std::size_t extended_size = decoding::le_cursor(size_bytes).u16_at(0);
        next += 2;
        if (extended_size == 0) break;
        if (size - next < extended_size + 4) {
            result.status = header_status::truncated;
            return result;
        }
        next += extended_size + 4;
    }
    header.data_offset = next;
    result.status = header_status::ok;
    return result;
}

std::uint64_t find_header(const decoding::archive_input& volume, std::uint64_t from) {
    // The volume is scanned through a buffer; the cheap checks look at most 11 bytes ahead, so
    // the buffer's last 10 bytes are looked at again from the next buffer, except at the end.
    constexpr std::size_t buffer_size = std::size_t{64} << 10;
    std::vector<std::uint8_t> buffer(buffer_size);
    const std::uint64_t size = volume.size();
    for (std::uint64_t start = from; start < size && size - start >= 4;) {
        const auto got = volume.read_at(start, buffer);
        if (!got || *got < 4) return npos;
        const std::size_t count = *got;
        const bool last = start + count == size;
        const std::size_t scan = last ? count - 3 : count - 10;
        decoding::le_cursor scanned(std::span<const std::uint8_t>(buffer.data(), count));
        for (std::size_t i = 0; i < scan; ++i) {
            const std::uint8_t* at = buffer.data() + i;
            if (at[0] != 0x60 || at[1] != 0xEA) continue;
            // Cheap checks first, so that a hostile run of signatures costs no CRC each.
            const std::size_t basic_size = scanned.u16_at(i + 2);
            const std::uint64_t offset = start + i;
            if (basic_size < minimum_first_size || basic_size > maximum_basic_size ||
                size - offset - 4 < basic_size + 4)
                continue;
            const std::uint8_t first_size = at[4];
            if (first_size < minimum_first_size || first_size > basic_size || at[4 + 6] > 4)
                continue;
            if (read_header(volume, offset).status == header_status::ok) return offset;
        }
        start += scan;
    }
    return npos;
}

}  // namespace archive::arj
