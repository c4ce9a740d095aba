// The headers of RAR 1.3 and 1.4 archives ("RE~^"), older than the block layout of RAR 1.5:
// a main header and file headers of their own, turned here into the file_header the rest of
// the reader works with. Parsing never reads past the bytes it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/rar/rar_blocks.h"

namespace archive::rar {

extern const std::uint8_t rar13_marker_bytes[4];

// Flags of the main header.
inline constexpr std::uint8_t rar13_volume = 0x01;
inline constexpr std::uint8_t rar13_comment = 0x02;
inline constexpr std::uint8_t rar13_solid = 0x08;
inline constexpr std::uint8_t rar13_packed_comment = 0x10;

// Flags of a file header.
inline constexpr std::uint8_t rar13_split_before = 0x01;
inline constexpr std::uint8_t rar13_split_after = 0x02;
inline constexpr std::uint8_t rar13_encrypted = 0x04;
inline constexpr std::uint8_t rar13_file_comment = 0x08;

inline constexpr std::size_t rar13_main_size = 7;
inline constexpr std::size_t rar13_file_fixed_size = 21;

// The unpack version the reader gives RAR 1.3's compression (its header's version byte 2);
// RAR 1.5's decoder reads it.
inline constexpr std::uint8_t rar13_unpack_version = 13;

struct rar13_main_header {
    std::uint16_t header_size = 0;  // from the marker on
    std::uint8_t flags = 0;
    // The archive's comment: stored (method 0x30) or packed (0x33, its bytes still under the
    // comment cipher); RAR 1.3 keeps no checksum of it.
    std::optional<old_comment> comment;
    std::string problem;  // set: nothing else may be used
};

struct rar13_file_block {
    std::uint16_t header_size = 0;
    file_header file;  // the flags in RAR 1.5's terms; file_crc holds the 16-bit checksum
    std::optional<std::string> comment;  // stored as text
    std::string problem;                 // set: nothing else may be used
    bool cut = false;                    // the bytes end before the header does
};

// bytes start at the marker.
rar13_main_header parse_rar13_main(std::span<const std::uint8_t> bytes);
rar13_file_block parse_rar13_file(std::span<const std::uint8_t> bytes);

// Where the marker stands: at 0, or behind RAR 1.4's self-extracting program ("MZ" with
// "RSFX" at offset 28), searched for over all of bytes.
std::optional<std::size_t> find_rar13_marker(std::span<const std::uint8_t> bytes);

// A packed comment's bytes are enciphered with a fixed key: undone in place.
void decipher_rar13_comment(std::span<std::uint8_t> bytes);

}  // namespace archive::rar
