// ACE's headers: the main header that starts every volume, the file headers each member's data
// follows, and the recovery records (skipped). Every header carries the low half of the ACE
// CRC-32 of its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace archive::ace {

// ACE's CRC-32: the usual reflected CRC-32 without its final inversion.
std::uint32_t ace_crc32(std::span<const std::uint8_t> bytes);

enum header_type : std::uint8_t {
    main_header_type = 0,
    file32_type = 1,
    recovery32_type = 2,
    file64_type = 3,
    recovery64a_type = 4,
    recovery64b_type = 5,
};

// Flags shared by every header, and those of the main and the file headers.
namespace flag {
inline constexpr std::uint16_t add_size = 0x0001;  // a data size follows the header
inline constexpr std::uint16_t comment = 0x0002;
inline constexpr std::uint16_t size64 = 0x0004;
inline constexpr std::uint16_t version20 = 0x0100;  // main: made in ACE 2.0's format
inline constexpr std::uint16_t sfx = 0x0200;
inline constexpr std::uint16_t multivolume = 0x0800;
inline constexpr std::uint16_t advert = 0x1000;    // main: an advertisement string
inline constexpr std::uint16_t recovery = 0x2000;  // main: a recovery record is kept
inline constexpr std::uint16_t locked = 0x4000;
inline constexpr std::uint16_t solid = 0x8000;
inline constexpr std::uint16_t nt_security = 0x0400;     // file: NTFS security data
inline constexpr std::uint16_t continued_from = 0x1000;  // file: begun in the volume before
inline constexpr std::uint16_t continued_in = 0x2000;    // file: goes on in the next volume
inline constexpr std::uint16_t password = 0x4000;        // file: encrypted
}  // namespace flag

enum compression_type : std::uint8_t { stored_type = 0, lz77_type = 1, blocked_type = 2 };

// The attribute bit that marks a folder.
inline constexpr std::uint32_t folder_attribute = 0x10;

struct main_header {
    std::uint16_t flags = 0;
    std::uint8_t extract_version = 0;  // 10 for ACE 1.0, 20 for 2.0
    std::uint8_t creator_version = 0;
    std::uint8_t host = 0;
    std::uint8_t volume = 0;  // 0 for the first volume of a set
    std::uint32_t dos_date_time = 0;
    std::string advert;
    std::string packed_comment;  // as stored (compressed)
};

struct file_header {
    std::uint16_t flags = 0;
    std::uint64_t packed_size = 0;
    std::uint64_t size = 0;
    std::uint32_t dos_date_time = 0;
    std::uint32_t attributes = 0;
    std::uint32_t stored_crc = 0;  // ACE's CRC-32 of the unpacked bytes
    std::uint8_t type = 0;
    std::uint8_t quality = 0;
    std::uint16_t parameters = 0;  // bits 0-3: the dictionary's size in bits, less 10
    std::string name;
    std::string packed_comment;

    bool folder() const { return (attributes & folder_attribute) != 0; }
    bool encrypted() const { return (flags & flag::password) != 0; }
    int dictionary_bits() const { return (parameters & 15) + 10; }
};

enum class header_status {
    ok,
    cut_short,  // fewer bytes than the header needs
    bad_crc,
    damaged,  // its fields do not fit together
};

struct parsed_header {
    header_status status = header_status::damaged;
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::uint64_t header_bytes = 0;  // the header's whole size (its CRC and size fields included)
    std::uint64_t data_bytes = 0;    // the data after it
    std::optional<main_header> main;
    std::optional<file_header> file;
};

// The header at the start of bytes (which may hold more).
parsed_header parse_header(std::span<const std::uint8_t> bytes);

// The size a header's first four bytes give it, its CRC and size fields included.
std::uint64_t header_extent(std::span<const std::uint8_t> first_four);

}  // namespace archive::ace
