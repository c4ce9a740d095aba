// Squeeze It's archive header and its blocks, parsed from bytes read at their offset.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "archive/decoding/result.h"

namespace archive::sqz {

inline constexpr std::size_t archive_header_size = 8;  // "HLSQZ", version, system, flags
// A block's first byte: its kind, or for a member the size of its header.
inline constexpr std::uint8_t end_block = 0;
inline constexpr std::uint8_t comment_block = 1;
inline constexpr std::uint8_t password_block = 2;
inline constexpr std::uint8_t first_member_size = 18;  // a member's header without its name

bool is_archive_header(std::span<const std::uint8_t> bytes);

struct member_header {
    std::uint8_t method = 0;  // the low nibble of its flags: 0 stored, 1-4 squeezed
    std::uint8_t flags = 0;
    std::uint32_t packed_size = 0;
    std::uint32_t original_size = 0;
    std::uint32_t dos_date_time = 0;  // the date in the high half, the time in the low
    std::uint8_t attributes = 0;
    std::uint32_t crc = 0;  // CRC-32 of the original bytes
    std::string name;
    std::size_t size = 0;  // the header's bytes, its size and checksum bytes included
};

// The member header at the start of bytes, its first byte its size (18 or more); cut short
// when bytes end inside it, damaged when its checksum is wrong.
archive::decoding::result<member_header> parse_member_header(std::span<const std::uint8_t> bytes);

}  // namespace archive::sqz
