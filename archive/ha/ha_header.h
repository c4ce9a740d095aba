// HA's archive and member headers, parsed from bytes read at their offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/decoding/result.h"

namespace archive::ha {

inline constexpr std::size_t archive_header_size = 4;  // "HA", the member count
inline constexpr std::size_t fixed_member_header_size = 17;
// A member header's path and name together are read within this many bytes.
inline constexpr std::size_t most_member_header_size = 4096;

enum method : std::uint8_t {
    method_copy = 0,      // CPY, stored
    method_asc = 1,       // ASC, LZ77 and arithmetic coding
    method_hsc = 2,       // HSC, finite-context model and arithmetic coding
    method_folder = 14,   // DIR, a folder
    method_special = 15,  // a link, device or pipe
};

struct member_header {
    bool deleted = false;  // its first byte is 0xFF: skipped, and not counted
    std::uint8_t version = 0;
    std::uint8_t method = 0;
    std::uint32_t packed_size = 0;
    std::uint32_t original_size = 0;
    std::uint32_t crc = 0;        // CRC-32 of the original bytes
    std::uint32_t unix_time = 0;  // seconds since 1970 (UTC)
    std::string path;             // its folders, each ending 0xFF
    std::string name;
    std::uint8_t machine_kind = 0;           // 1 DOS, 2 Unix; 0 when none is stored
    std::optional<std::uint8_t> attributes;  // DOS attributes, stored by the DOS version
    std::uint64_t size = 0;                  // the header's bytes
};

// The member header at the start of bytes (fewer than most_member_header_size only at the
// archive's end): cut short when the bytes end inside it, damaged when its path and name run
// on past most_member_header_size.
archive::decoding::result<member_header> parse_member_header(std::span<const std::uint8_t> bytes);

// The method as HA names it ("CPY", "ASC", "HSC", "DIR"), or its number.
std::string method_name(std::uint8_t method);

}  // namespace archive::ha
