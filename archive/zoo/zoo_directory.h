// ZOO's archive header and directory entries, parsed from their bytes: where the chain of entries
// starts, the archive's comment, and each entry's sizes, method, CRC, time, names and comment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/decoding/result.h"

namespace archive::zoo {

inline constexpr std::uint32_t zoo_tag = 0xFDC4A7DC;
// The header of ZOO 1.x is this long; a header whose chain starts anywhere else is 2.x's.
inline constexpr std::size_t old_header_size = 34;
inline constexpr std::size_t header_size = 42;
// A type 1 entry (ZOO 1.x), and the fixed part of a type 2 entry before its variable part.
inline constexpr std::size_t old_entry_size = 51;
inline constexpr std::size_t entry_fixed_size = 56;
// The most a type 2 entry's variable part holds: both names of 255 bytes and every field.
inline constexpr std::size_t most_variable_size = 1 + 1 + 255 + 255 + 2 + 3 + 1 + 2;

struct archive_header {
    std::uint32_t first_entry = 0;
    std::uint8_t major_version = 0, minor_version = 0;
    std::uint32_t comment_at = 0;  // 0: none
    std::uint16_t comment_length = 0;
    std::uint8_t version_data = 0;  // generations on (0x80) and their limit
};

// The header at the file's start; damaged ("not a ZOO archive") when its tag or its start
// pointer (stored with its negation) does not hold.
archive::decoding::result<archive_header> parse_archive_header(std::span<const std::uint8_t> bytes);

struct directory_entry {
    std::uint8_t type = 0;  // 1 (ZOO 1.x) or 2
    std::uint8_t method = 0;
    std::uint32_t next = 0;  // 0: this entry ends the chain and holds no member
    std::uint32_t data_at = 0;
    std::uint16_t dos_date = 0, dos_time = 0;
    std::uint16_t crc = 0;
    std::uint32_t size = 0, packed_size = 0;
    std::uint8_t major_version = 0, minor_version = 0;
    bool deleted = false;
    std::uint32_t comment_at = 0;
    std::uint16_t comment_length = 0;
    std::string short_name;  // the 8.3 name, up to its NUL
    std::uint8_t time_zone = 127;
    std::string long_name, folder;  // empty when not stored
    std::optional<std::uint16_t> system;
    std::optional<std::uint32_t> attributes;  // 24 bits; bit 22 set: Unix permissions below
    std::uint8_t version_flags = 0;
    std::uint16_t version = 0;
    std::size_t length = 0;  // bytes of the entry in the archive
    bool entry_crc_good = true;

    // The folder and the name, '/' between them, the long name when there is one.
    std::string path() const;
};

// The entry at the start of bytes (which may run on past it): cut short when the bytes end
// inside it, damaged when its tag or its type is wrong.
archive::decoding::result<directory_entry> parse_directory_entry(
    std::span<const std::uint8_t> bytes);

// The method as ZOO's listings name it.
std::string method_name(std::uint8_t method);

}  // namespace archive::zoo
