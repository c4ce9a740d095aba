// Reading back a saved "title.usr" in tests: the header fields, the colour of one pixel of the
// screen image record it holds, and the checks that a title of Chinese characters was drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

// Every pixel of the strip is 0 or the colour, the glyph cells left of column 8*L hold some of
// the colour, and the extra column and row hold none.
inline void expect_title_drawn(const std::string& file, int characters, int colour) {
    ASSERT_EQ(strip_width(file), 16 * characters + 1);
    ASSERT_EQ(strip_height(file), 17);
    for (int character = 0; character < characters; ++character) {
        int coloured = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 16 * character; x < 16 * character + 16; ++x) {
                const int pixel = strip_pixel(file, x, y);
                EXPECT_TRUE(pixel == 0 || pixel == colour) << x << ',' << y;
                coloured += pixel == colour;
            }
        }
        EXPECT_GT(coloured, 0) << "character " << character;
    }
    for (int y = 0; y < 17; ++y) EXPECT_EQ(strip_pixel(file, 16 * characters, y), 0) << y;
    for (int x = 0; x <= 16 * characters; ++x) EXPECT_EQ(strip_pixel(file, x, 16), 0) << x;
}
