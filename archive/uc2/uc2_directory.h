// The records of an UltraCompressor II archive: the header at its start and the central
// directory (decoded) that lists its folders, files and masters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/decoding/result.h"

namespace archive::uc2 {

inline constexpr std::size_t header_size = 29;  // the file header (13) and the archive's (16)

struct archive_header {
    std::uint32_t component_length = 0;  // bytes after the file header that the archive holds
    bool damage_protected = false;
    std::uint32_t directory_volume = 0;
    std::uint32_t directory_offset = 0;  // of the directory's compression record
    std::uint16_t directory_check = 0;
    bool busy = false;          // an update was under way when the archive was last written
    std::uint16_t made_by = 0;  // 200 for 2.00
    std::uint16_t needed = 0;
};

// The header of a file whose first bytes are head; damaged ("not a UC2 archive") when they are
// no UC2 archive's.
archive::decoding::result<archive_header> parse_archive_header(std::span<const std::uint8_t> head);

// Where an object's compressed bytes are, and how they were compressed.
struct compressed_data {
    std::uint32_t length = 0;
    std::uint16_t method = 0;
    std::uint32_t master = 0;  // 0 the built-in dictionary, 1 none, 2 and up an archive's master
    std::uint32_t volume = 0;
    std::uint32_t offset = 0;
};

inline constexpr std::uint32_t super_master_id = 0;
inline constexpr std::uint32_t no_master_id = 1;

struct directory_entry {
    bool folder = false;
    std::uint32_t parent = 0;  // the folder's index; 0 the root
    std::uint32_t index = 0;   // a folder's own index
    std::uint8_t attributes = 0;
    std::uint32_t dos_date_time = 0;  // date in the upper half
    std::string short_name;           // the 8.3 name as stored, "NAME.EXT"
    std::string long_name;            // the Windows 95 long name when one is tagged
    std::string comment;
    bool hidden = false;
    std::uint32_t size = 0;
    std::uint16_t check = 0;
    compressed_data data;
};

struct master_entry {
    std::uint32_t index = 0;
    std::uint16_t length = 0;
    compressed_data data;
};

struct directory {
    std::vector<directory_entry> entries;  // in the directory's order
    std::vector<master_entry> masters;
    std::string label;  // the volume label the archive keeps
};

// The decoded central directory; damaged (the problem in a few words) when it is.
archive::decoding::result<directory> parse_directory(std::span<const std::uint8_t> bytes);

}  // namespace archive::uc2
