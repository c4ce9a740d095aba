// The member header of ARC and PAK archives, and the parse of one from its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace archive::arc {

constexpr std::uint8_t header_mark = 0x1A;
constexpr std::size_t full_header_size = 29;  // with the mark and the method byte
constexpr std::size_t old_header_size = 25;   // method 1: no original-size field

struct arc_member_header {
    std::uint8_t method = 0;  // 0 ends the archive
    std::string name;         // the stored name bytes up to the first NUL (code page 437)
    std::uint32_t compressed_size = 0;
    std::uint16_t dos_date = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t crc = 0;
    std::uint32_t original_size = 0;  // method 1: the compressed size
};

// How many header bytes follow the mark and the method byte for this method.
std::size_t header_rest_size(std::uint8_t method);

// Parses the member header that `bytes` start with (its mark first). Empty when the mark is
// missing or the bytes end before the header does; method 0 (the end marker) needs 2 bytes.
std::optional<arc_member_header> parse_member_header(std::span<const std::uint8_t> bytes);

}  // namespace archive::arc
