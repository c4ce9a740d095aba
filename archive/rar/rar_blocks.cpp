// Parsing of the RAR 1.5-4.x blocks. All numbers are little-endian.
//
//   archive    := [leading program] marker block*
//   marker     := 52 61 72 21 1A 07 00          (itself a block: crc 6152, type 72,
//                                                 flags 1A21, size 7; no other size)
//   block      := head_crc:2 head_type:1 head_flags:2 head_size:2
//                 [add_size:4  when head_flags & 0x8000, and always for file blocks]
//                 fields ... (up to head_size bytes from the block's start)
//                 data[add_size]
//   main  (73) := reserved:2 reserved:4 [encrypt_version:1 when flags & 0x0200]
//                 [old-comment when flags & 0x0002]
//   file  (74) := packed_size:4 unpacked_size:4 host_os:1 file_crc:4 dos_time:4
//                 unpack_version:1 method:1 name_size:2 attributes:4
//                 [high_packed:4 high_unpacked:4 when flags & 0x0100]
//                 name[name_size] [old-comment when flags & 0x0008]
//                 [salt:8 when flags & 0x0400] [ext-time when flags & 0x1000]
//   sub   (7A) := laid out as a file block; its data is the sub-block's contents
//   old-comment (75), standalone or inside a main or file header :=
//                 head_crc:2 75 head_flags:2 head_size:2 unpacked_size:2 unpack_version:1
//                 method:1 text_crc:2 packed[head_size - 13]
//   ext-time   := flags:2, then for modification, creation, access, archiving time the
//                 4 bits (flags >> 12, >> 8, >> 4, >> 0): bit 3 present, bit 2 one second
//                 more, bits 0-1 count of fraction bytes; a present time other than the
//                 modification time has dos_time:4 before its fraction bytes
//   end   (7B) := [data_crc:4 when flags & 0x0002] [volume_number:2 when flags & 0x0008]
//
// head_crc is the low half of the CRC-32 of the header from head_type to head_size, with
// three exceptions RAR has always made: a main header holding a comment covers only its
// 13 fixed bytes, a file header holding a comment covers the bytes before the comment, and an
// old sub-block (77) covers its data as well.
#include "archive/rar/rar_blocks.h"

#include <algorithm>

#include "archive/decoding/crc.h"
#include "archive/decoding/le_cursor.h"

namespace archive::rar {

const std::uint8_t marker_bytes[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const std::uint8_t rar5_marker_bytes[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

namespace {

// The header's fields, read through the kit's cursor; the parser checks has() first.
using field_reader = decoding::le_cursor;

std::uint16_t header_crc(std::span<const std::uint8_t> header, std::size_t end) {
    return static_cast<std::uint16_t>(
        archive::decoding::crc32_update(0, header.subspan(2, end - 2)));
}

// An old comment inside a header: its own 13-byte head, then the packed text.
std::optional<old_comment> read_old_comment(field_reader& fields) {
    if (!fields.has(13)) return std::nullopt;
    fields.skip(2);
    if (fields.u8() != comment_block) return std::nullopt;
    fields.skip(2);
    const std::uint16_t size = fields.u16();
    if (size < 13 || !fields.has(size - 7)) return std::nullopt;
    old_comment comment;
    comment.unpacked_size = fields.u16();
    comment.unpack_version = fields.u8();
    comment.method = fields.u8();
    comment.text_crc = fields.u16();
    comment.packed = fields.take(size - 13);
    return comment;
}

bool parse_file_fields(std::span<const std::uint8_t> header, const block_start& start,
                       parsed_block& block) {
    field_reader fields(header);
    fields.skip(long_block_start_size);
    if (!fields.has(21)) return false;
    file_header file;
    file.flags = start.flags;
    file.packed_size = start.data_size;
    file.unpacked_size = fields.u32();
    file.host_os = fields.u8();
    file.file_crc = fields.u32();
    file.dos_time = fields.u32();
    file.unpack_version = fields.u8();
    file.method = fields.u8();
    const std::uint16_t name_size = fields.u16();
    file.attributes = fields.u32();
    if (start.flags & file_large) {
        if (!fields.has(8)) return false;
        file.packed_size |= std::uint64_t{fields.u32()} << 32;
        file.unpacked_size |= std::uint64_t{fields.u32()} << 32;
        block.start.data_size = file.packed_size;
    }
    if (!fields.has(name_size)) return false;
    const auto name = fields.take(name_size);
    file.name.assign(name.begin(), name.end());
    std::size_t crc_end = header.size();
    if (start.flags & file_comment && start.type == file_block) {
        crc_end = fields.position();
        file.comment = read_old_comment(fields);
    }
    if (start.flags & file_salt) {
        if (!fields.has(8)) return false;
        fields.skip(8);
        file.has_salt = true;
    }
    const std::uint16_t crc = header_crc(header, header.size());
    if (crc != start.crc && (crc_end == header.size() || header_crc(header, crc_end) != start.crc))
        block.problem = "header CRC mismatch";
    block.file = std::move(file);
    return true;
}

}  // namespace

bool file_header::directory() const {
    if ((flags & file_window_mask) == file_directory) return true;
    // RAR 1.5 marks a DOS folder only by its attribute.
    return unpack_version < 20 && host_os == 0 && (attributes & 0x10);
}

bool file_header::symbolic_link() const {
    if (host_os == 3) return (attributes & 0xF000) == 0xA000;
    // A Windows reparse point (a symbolic link or junction).
    return host_os == 2 && (attributes & 0x400);
}

parsed_block parse_block(std::span<const std::uint8_t> bytes,
                         std::span<const std::uint8_t> data_after) {
    parsed_block block;
    if (bytes.size() < block_start_size) {
        block.cut = true;
        block.problem = "the archive ends inside a block header";
        return block;
    }
    field_reader fields(bytes);
    block_start& start = block.start;
    start.crc = fields.u16();
    start.type = fields.u8();
    start.flags = fields.u16();
    start.header_size = fields.u16();
    const bool is_long =
        (start.flags & block_long) || start.type == file_block || start.type == new_sub_block;
    const std::size_t least = is_long ? long_block_start_size : block_start_size;
    if (start.header_size < least) {
        block.problem = "damaged block header";
        return block;
    }
    if (bytes.size() < start.header_size) {
        block.cut = true;
        block.problem = "the archive ends inside a block header";
        return block;
    }
    if (is_long) start.data_size = fields.u32();
    const auto header = bytes.first(start.header_size);

    switch (start.type) {
        case marker_block:
            // The marker is a block of its own seven bytes, never longer.
            if (header.size() != sizeof marker_bytes ||
                !std::equal(std::begin(marker_bytes), std::end(marker_bytes), header.begin()))
                block.problem = "damaged marker block";
            return block;
        case main_block: {
            main_header main;
            main.flags = start.flags;
            field_reader rest(header);
            rest.skip(block_start_size);
            if (!rest.has(6)) {
                block.problem = "damaged main header";
                return block;
            }
            rest.skip(6);
            if (start.flags & main_encrypt_version && rest.has(1)) rest.skip(1);
            std::size_t crc_end = header.size();
            if (start.flags & main_comment && rest.has(13)) {
                crc_end = rest.position();
                main.comment = read_old_comment(rest);
            }
            if (header_crc(header, crc_end) != start.crc &&
                header_crc(header, header.size()) != start.crc)
                block.problem = "header CRC mismatch";
            block.main = std::move(main);
            return block;
        }
        case file_block:
        case new_sub_block:
            if (!parse_file_fields(header, start, block)) block.problem = "damaged file header";
            return block;
        case comment_block: {
            field_reader rest(header);
            if (header_crc(header, header.size()) != start.crc) {
                block.problem = "header CRC mismatch";
                return block;
            }
            block.comment = read_old_comment(rest);
            if (!block.comment) block.problem = "damaged comment block";
            return block;
        }
        case old_sub_block: {
            // Its CRC takes in the data behind the header.
            std::uint32_t crc = archive::decoding::crc32_update(0, header.subspan(2));
            const auto data =
                data_after.first(std::min<std::uint64_t>(data_after.size(), start.data_size));
            crc = archive::decoding::crc32_update(crc, data);
            if (static_cast<std::uint16_t>(crc) != start.crc &&
                header_crc(header, header.size()) != start.crc && data.size() == start.data_size)
                block.problem = "header CRC mismatch";
            return block;
        }
        case end_block:
            if (header_crc(header, header.size()) != start.crc) {
                block.problem = "header CRC mismatch";
                return block;
            }
            block.end = end_header{start.flags};
            return block;
        default:
            if (header_crc(header, header.size()) != start.crc)
                block.problem = "header CRC mismatch";
            return block;
    }
}

std::optional<std::size_t> find_marker(std::span<const std::uint8_t> bytes) {
    const auto found =
        std::search(bytes.begin(), bytes.end(), std::begin(marker_bytes), std::end(marker_bytes));
    if (found == bytes.end()) return std::nullopt;
    return static_cast<std::size_t>(found - bytes.begin());
}

bool starts_with_rar5_marker(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof rar5_marker_bytes &&
           std::equal(std::begin(rar5_marker_bytes), std::end(rar5_marker_bytes), bytes.begin());
}

}  // namespace archive::rar
