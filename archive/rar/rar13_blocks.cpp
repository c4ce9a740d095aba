// Parsing of RAR 1.3 and 1.4 headers. All numbers are little-endian.
//
//   archive := [leading program] marker main file*
//   marker  := 52 45 7E 5E                      ("RE~^")
//   main    := head_size:2 flags:1 [comment when flags & 02]
//              (head_size counts from the marker: 7, or more with the comment)
//              flags: 01 volume, 02 comment, 04 locked, 08 solid, 10 comment packed; RAR 1.40
//              sets 80 on every archive
//   comment := length:2 text[length]                    (stored)
//            | length:2 unpacked_size:2 packed[length - 2]  (flags & 10: RAR 1.3's
//              compression, its bytes enciphered as decipher_rar13_comment undoes)
//   file    := packed_size:4 unpacked_size:4 checksum:2 head_size:2 dos_time:4
//              attributes:1 flags:1 version:1 name_size:1 method:1 name[name_size]
//              [length:2 text[length] when flags & 08]   (the member's comment, stored)
//              (up to head_size bytes from the header's start)
//              data[packed_size]
//              flags: 01 continued from the volume before, 02 continued in the next,
//              04 encrypted, 08 comment; version 2 for RAR 1.3's compression; method 0
//              stored ... 5 best
//   checksum := 16 bits: each unpacked byte added, the sum rotated left by one after each
//              (crc.h, rar13_checksum_update); a member split across volumes has the whole
//              member's in its last part's header (the earlier parts hold what the writer
//              had read so far)
//
// No header carries a checksum of its own; the layout is checked by its sizes alone.
#include "archive/rar/rar13_blocks.h"

#include <algorithm>
#include <cstring>

namespace archive::rar {

const std::uint8_t rar13_marker_bytes[4] = {0x52, 0x45, 0x7E, 0x5E};

namespace {

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

bool starts_with_marker(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof rar13_marker_bytes &&
           std::equal(std::begin(rar13_marker_bytes), std::end(rar13_marker_bytes), bytes.begin());
}

}  // namespace

rar13_main_header parse_rar13_main(std::span<const std::uint8_t> bytes) {
    rar13_main_header main;
    if (!starts_with_marker(bytes) || bytes.size() < rar13_main_size) {
        main.problem = "cut";
        return main;
    }
    main.header_size = u16_at(bytes, 4);
    main.flags = bytes[6];
    if (main.header_size < rar13_main_size) {
        main.problem = "main header of " + std::to_string(main.header_size) + " bytes";
        return main;
    }
    if (bytes.size() < main.header_size) {
        main.problem = "cut";
        return main;
    }
    if (!(main.flags & rar13_comment)) return main;
    const auto body = bytes.first(main.header_size).subspan(rar13_main_size);
    if (body.size() < 2 || u16_at(body, 0) > body.size() - 2) {
        main.problem = "comment larger than the main header";
        return main;
    }
    const std::uint16_t length = u16_at(body, 0);
    old_comment comment;
    if (main.flags & rar13_packed_comment) {
        if (length < 2) {
            main.problem = "packed comment of " + std::to_string(length) + " bytes";
            return main;
        }
        comment.unpacked_size = u16_at(body, 2);
        comment.method = 0x33;
        comment.unpack_version = rar13_unpack_version;
        comment.packed = body.subspan(4, length - 2u);
    } else {
        comment.unpacked_size = length;
        comment.method = 0x30;
        comment.packed = body.subspan(2, length);
    }
    main.comment = comment;
    return main;
}

rar13_file_block parse_rar13_file(std::span<const std::uint8_t> bytes) {
    rar13_file_block block;
    if (bytes.size() < rar13_file_fixed_size) {
        block.problem = "cut";
        block.cut = true;
        return block;
    }
    block.header_size = u16_at(bytes, 10);
    const std::uint8_t name_size = bytes[19];
    if (block.header_size < rar13_file_fixed_size + name_size) {
        block.problem = "file header of " + std::to_string(block.header_size) +
                        " bytes for a name of " + std::to_string(name_size);
        return block;
    }
    if (bytes.size() < block.header_size) {
        block.problem = "cut";
        block.cut = true;
        return block;
    }
    const auto header = bytes.first(block.header_size);
    file_header& file = block.file;
    file.packed_size = u32_at(header, 0);
    file.unpacked_size = u32_at(header, 4);
    file.file_crc = u16_at(header, 8);
    file.dos_time = u32_at(header, 12);
    file.attributes = header[16];
    const std::uint8_t flags = header[17];
    file.unpack_version = header[18] == 2 ? rar13_unpack_version : 10;
    file.method = static_cast<std::uint8_t>(0x30 + header[20]);
    file.host_os = 0;
    if (flags & rar13_split_before) file.flags |= file_split_before;
    if (flags & rar13_split_after) file.flags |= file_split_after;
    if (flags & rar13_encrypted) file.flags |= file_encrypted;
    const auto name = header.subspan(rar13_file_fixed_size, name_size);
    file.name.assign(name.begin(), name.end());
    if (flags & rar13_file_comment) {
        const auto rest = header.subspan(rar13_file_fixed_size + name_size);
        if (rest.size() < 2 || u16_at(rest, 0) > rest.size() - 2) {
            block.problem = "comment larger than the file header";
            return block;
        }
        const auto text = rest.subspan(2, u16_at(rest, 0));
        block.comment = std::string(text.begin(), text.end());
    }
    return block;
}

std::optional<std::size_t> find_rar13_marker(std::span<const std::uint8_t> bytes) {
    if (starts_with_marker(bytes)) return 0;
    if (bytes.size() < 32 || bytes[0] != 'M' || bytes[1] != 'Z' ||
        std::memcmp(bytes.data() + 28, "RSFX", 4) != 0)
        return std::nullopt;
    const auto found = std::search(bytes.begin() + 32, bytes.end(), std::begin(rar13_marker_bytes),
                                   std::end(rar13_marker_bytes));
    if (found == bytes.end()) return std::nullopt;
    return static_cast<std::size_t>(found - bytes.begin());
}

void decipher_rar13_comment(std::span<std::uint8_t> bytes) {
    std::uint8_t first = 0;
    std::uint8_t second = 7;
    const std::uint8_t third = 77;
    for (std::uint8_t& byte : bytes) {
        second = static_cast<std::uint8_t>(second + third);
        first = static_cast<std::uint8_t>(first + second);
        byte = static_cast<std::uint8_t>(byte - first);
    }
}

}  // namespace archive::rar
