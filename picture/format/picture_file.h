// The picture file ("vasb.usr", "title.usr") both ways: the block save's 7-byte header and the
// screen image record behind it, written from a block and read back into fields and pixels. Plain
// bytes only: nothing here reaches a screen or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

inline constexpr std::uint8_t block_marker = 0xFD;
inline constexpr std::size_t picture_header_size = 7;
// The header and the most data its length word can promise.
inline constexpr std::size_t longest_picture_file = picture_header_size + 0xFFFF;

// Memory here has no segments: the segment word of every picture file is this fixed value, both
// for a capture buffer in the static data area and for one allocated on its own.
inline constexpr std::uint16_t capture_buffer_segment = 0x1000;

// 4 + 4 * ceil(width / 8) * height: the width and height words and the four plane rows of each
// pixel row.
std::uint64_t screen_image_record_size(std::uint64_t width, std::uint64_t height);

// The header (marker, segment, offset, length) and the first `length` bytes of block, which
// holds at least that many.
std::vector<std::byte> picture_file_bytes(std::uint16_t segment, std::uint16_t offset,
                                          std::uint16_t length, std::span<const std::byte> block);

struct picture_contents {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    int width = 0;
    int height = 0;
    int plane_row_bytes = 0;
    std::size_t record_size = 0;
    std::size_t bytes_after_record = 0;  // data bytes behind the record, up to the length
    std::vector<std::uint8_t> pixels;    // colour 0-15, width * height, row by row
};

// The contents, or a one-line reason why the bytes are not a readable picture file.
std::variant<picture_contents, std::string> read_picture(std::span<const std::uint8_t> file);
