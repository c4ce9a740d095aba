// Reading back a saved "title.usr" in tests: the header fields and the colour of one pixel of the
// screen image record it holds.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

inline std::string file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline int word_at(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes.at(offset)) |
           static_cast<std::uint8_t>(bytes.at(offset + 1)) << 8;
}

// The picture file's record: width and height words after the 7-byte header.
inline int strip_width(const std::string& file) {
    return word_at(file, 7);
}
inline int strip_height(const std::string& file) {
    return word_at(file, 9);
}

// The colour number of pixel (x, y) of the record: bit x of each of the row's four plane rows.
inline int strip_pixel(const std::string& file, int x, int y) {
    const int plane_row = (strip_width(file) + 7) / 8;
    int colour = 0;
    for (int plane = 0; plane < 4; ++plane) {
        const std::size_t at = 11 + static_cast<std::size_t>((y * 4 + plane) * plane_row + x / 8);
        if (static_cast<std::uint8_t>(file.at(at)) & (0x80 >> (x % 8))) colour |= 1 << plane;
    }
    return colour;
}
