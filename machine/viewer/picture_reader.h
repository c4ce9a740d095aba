// Reading a picture file ("vasb.usr", "title.usr") back: the 7-byte header and the screen image
// record behind it, checked against the file's real size, and the record's pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace machine {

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

}  // namespace machine
