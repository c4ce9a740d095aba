// ARJ's main and local headers: the fields the reader uses, and finding and checking a header
// at a place in a volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "archive/decoding/archive_input.h"

namespace archive::arj {

namespace flag {
inline constexpr std::uint8_t garbled = 0x01;
inline constexpr std::uint8_t volume = 0x04;   // member or archive continues in the next volume
inline constexpr std::uint8_t extfile = 0x08;  // member continues one from the previous volume
}  // namespace flag

namespace file_type {
inline constexpr std::uint8_t binary = 0;
inline constexpr std::uint8_t text = 1;
inline constexpr std::uint8_t comment = 2;
inline constexpr std::uint8_t directory = 3;
inline constexpr std::uint8_t volume_label = 4;
}  // namespace file_type

// Host systems with a time format of their own.
inline constexpr std::uint8_t unix_host = 2;

struct arj_header {
    std::uint8_t archiver_version = 0;
    std::uint8_t host_os = 0;
    std::uint8_t flags = 0;
    std::uint8_t method = 0;
    std::uint8_t type = 0;
    std::uint32_t date_time =
        0;  // DOS date (high word) and time (low word); UNIX hosts: seconds since 1970
    std::uint32_t compressed_size = 0;
    std::uint32_t original_size = 0;
    std::uint32_t crc = 0;
    std::uint16_t entry_position = 0;    // where the name proper starts after its folders
    std::uint16_t attributes = 0;        // DOS attributes; a UNIX host's file mode
    std::uint32_t extfile_position = 0;  // with flag::extfile: offset of this part in the file
    std::string name;                    // the stored bytes, code page 437
    std::string comment;
    std::uint64_t data_offset = 0;  // first byte after the header and its extended headers
};

enum class header_status { ok, end_of_archive, truncated, not_a_header, bad_crc, malformed };

struct header_result {
    header_status status = header_status::not_a_header;
    arj_header header;
};

inline constexpr std::uint64_t npos = UINT64_MAX;

// Reads the header that starts at offset (a volume the host fails to read reads as cut there).
header_result read_header(const decoding::archive_input& volume, std::uint64_t offset);

// The offset of the first whole header with a good CRC at or after from, or npos.
std::uint64_t find_header(const decoding::archive_input& volume, std::uint64_t from);

// The same over a volume in memory.
inline header_result read_header(std::span<const std::uint8_t> volume, std::uint64_t offset) {
    return read_header(decoding::memory_input(volume), offset);
}
inline std::uint64_t find_header(std::span<const std::uint8_t> volume, std::uint64_t from) {
    return find_header(decoding::memory_input(volume), from);
}

}  // namespace archive::arj
