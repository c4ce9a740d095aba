// The block layout of RAR 1.5 to 4.x archives: every block's fixed start, and the main, file,
// comment and end blocks parsed from the bytes of one header. Parsing never reads past the
// bytes it is given; a header that is cut, damaged or fails its CRC is described, not trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace archive::rar {

// "Rar!" 1A 07 00: the marker block that opens every archive of these versions. RAR 5 opens
// with "Rar!" 1A 07 01 00; RAR 1.3 and older with "RE~^". Defined in rar_blocks.cpp, not inline
// here, so that the sanitizer builds guard them (clang leaves inline variables unguarded).
extern const std::uint8_t marker_bytes[7];
extern const std::uint8_t rar5_marker_bytes[8];

enum block_type : std::uint8_t {
    marker_block = 0x72,
    main_block = 0x73,
    file_block = 0x74,
    comment_block = 0x75,  // the old comment, standalone or inside a main or file header
    av_block = 0x76,
    old_sub_block = 0x77,  // Unix owners, OS/2 extended attributes, ...
    protect_block = 0x78,
    sign_block = 0x79,
    new_sub_block = 0x7A,  // laid out as a file block: comments ("CMT"), recovery data, ...
    end_block = 0x7B,
};

// Flags of the main block.
inline constexpr std::uint16_t main_volume = 0x0001;
inline constexpr std::uint16_t main_comment = 0x0002;
inline constexpr std::uint16_t main_solid = 0x0008;
inline constexpr std::uint16_t main_new_naming = 0x0010;
inline constexpr std::uint16_t main_encrypted_headers = 0x0080;
inline constexpr std::uint16_t main_first_volume = 0x0100;
inline constexpr std::uint16_t main_encrypt_version = 0x0200;

// Flags of the file block (and of the new sub-block, laid out the same way).
inline constexpr std::uint16_t file_split_before = 0x0001;
inline constexpr std::uint16_t file_split_after = 0x0002;
inline constexpr std::uint16_t file_encrypted = 0x0004;
inline constexpr std::uint16_t file_comment = 0x0008;
inline constexpr std::uint16_t file_solid = 0x0010;
inline constexpr std::uint16_t file_window_mask = 0x00E0;
inline constexpr std::uint16_t file_directory = 0x00E0;
inline constexpr std::uint16_t file_large = 0x0100;
inline constexpr std::uint16_t file_unicode_name = 0x0200;
inline constexpr std::uint16_t file_salt = 0x0400;
inline constexpr std::uint16_t file_ext_time = 0x1000;

// Flags of every block.
inline constexpr std::uint16_t block_skip_if_unknown = 0x4000;
inline constexpr std::uint16_t block_long = 0x8000;

// Flags of the end block.
inline constexpr std::uint16_t end_next_volume = 0x0001;
inline constexpr std::uint16_t end_data_crc = 0x0002;
inline constexpr std::uint16_t end_volume_number = 0x0008;

inline constexpr std::size_t block_start_size = 7;
inline constexpr std::size_t long_block_start_size = 11;

// A comment in the old form: packed by the archive's own method, checked by the low 16 bits
// of its text's CRC-32.
struct old_comment {
    std::uint16_t unpacked_size = 0;
    std::uint8_t unpack_version = 0;
    std::uint8_t method = 0;
    std::uint16_t text_crc = 0;
    std::span<const std::uint8_t> packed;  // inside the header bytes that were parsed
};

struct main_header {
    std::uint16_t flags = 0;
    std::optional<old_comment> comment;
};

struct file_header {
    std::uint16_t flags = 0;
    std::uint64_t packed_size = 0;
    std::uint64_t unpacked_size = 0;
    std::uint8_t host_os = 0;  // 0 DOS, 1 OS/2, 2 Windows, 3 Unix, 4 Mac OS, 5 BeOS
    std::uint32_t file_crc = 0;
    std::uint32_t dos_time = 0;  // DOS date in the high half, time in the low half
    std::uint8_t unpack_version = 0;
    std::uint8_t method = 0;  // 0x30 stored, 0x31 fastest ... 0x35 best
    std::uint32_t attributes = 0;
    std::string name;  // the header's name bytes as they are (see rar_names.h)
    bool has_salt = false;
    std::optional<old_comment> comment;

    bool split_before() const { return flags & file_split_before; }
    bool split_after() const { return flags & file_split_after; }
    bool encrypted() const { return flags & file_encrypted; }
    bool solid_flag() const { return flags & file_solid; }
    bool directory() const;
    bool symbolic_link() const;
    // The dictionary the header declares: 64 KB << (0..6); folders declare none.
    std::uint32_t dictionary_size() const { return 0x10000u << ((flags & file_window_mask) >> 5); }
};

struct end_header {
    std::uint16_t flags = 0;
    bool next_volume() const { return flags & end_next_volume; }
};

// The seven (or eleven) bytes every block starts with. data_size counts the bytes after the
// header that belong to the block (a file's packed data): the 32-bit add-size of long blocks,
// widened for files by their high packed size.
struct block_start {
    std::uint16_t crc = 0;
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::uint16_t header_size = 0;
    std::uint64_t data_size = 0;
};

struct parsed_block {
    block_start start;
    std::optional<main_header> main;
    std::optional<file_header> file;     // file blocks and new sub-blocks
    std::optional<old_comment> comment;  // a standalone old comment block
    std::optional<end_header> end;
    // Why the block cannot be trusted ("cut", "damaged header", "header CRC mismatch"); when
    // set, nothing but start (and not even that when the fixed part is cut) may be used.
    std::string problem;
    bool cut = false;  // the bytes end before the header does
};

// Reads the block at the front of bytes (which hold at least the whole header when the archive
// does). data_after are the bytes behind the header, needed only by old sub-blocks, whose CRC
// covers their data too.
parsed_block parse_block(std::span<const std::uint8_t> bytes,
                         std::span<const std::uint8_t> data_after = {});

// Where the marker stands: 0 for a plain archive, further on behind a self-extracting program
// (searched for over all of bytes); nothing when there is none.
std::optional<std::size_t> find_marker(std::span<const std::uint8_t> bytes);
bool starts_with_rar5_marker(std::span<const std::uint8_t> bytes);

}  // namespace archive::rar
