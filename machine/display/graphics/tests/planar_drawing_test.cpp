// The planar layout and the drawing operations against hand-computed pixels and plane bytes.
#include "machine/display/graphics/planar_drawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

using machine::planar_screen;

namespace {

using pixel_set = std::set<std::pair<int, int>>;

// Every pixel of the given colour.
pixel_set pixels_of(const planar_screen& screen, int colour) {
    pixel_set found;
    for (int y = 0; y < planar_screen::height; ++y) {
        for (int x = 0; x < planar_screen::width; ++x) {
            if (screen.pixel(x, y) == colour) found.insert({x, y});
        }
    }
    return found;
}

}  // namespace

TEST(planar_screen, plane_k_holds_bit_k_with_bit_7_leftmost) {
    planar_screen screen;
    screen.set_pixel(1, 0, 7);   // planes 0, 1, 2; second pixel of byte 0
    screen.set_pixel(15, 2, 8);  // plane 3 only; last pixel of byte 1
    screen.set_pixel(639, 479, 15);
    EXPECT_EQ(screen.plane_byte(0, 0, 0), 0x40);
    EXPECT_EQ(screen.plane_byte(1, 0, 0), 0x40);
    EXPECT_EQ(screen.plane_byte(2, 0, 0), 0x40);
    EXPECT_EQ(screen.plane_byte(3, 0, 0), 0x00);
    EXPECT_EQ(screen.plane_byte(3, 2, 1), 0x01);
    EXPECT_EQ(screen.plane_byte(0, 2, 1), 0x00);
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(screen.plane_byte(plane, 479, 79), 0x01);
    EXPECT_EQ(screen.pixel(1, 0), 7);
    EXPECT_EQ(screen.pixel(15, 2), 8);
    EXPECT_EQ(screen.pixel(-1, 0), 0);
    EXPECT_EQ(screen.pixel(640, 0), 0);
    screen.set_pixel(-1, -1, 5);  // off the screen: ignored
    screen.set_pixel(640, 480, 5);
    EXPECT_EQ(pixels_of(screen, 5).size(), 0U);
}

TEST(planar_screen, spans_set_partial_and_whole_bytes) {
    struct span_case {
        int x1, x2;
        std::vector<std::uint8_t> expected_bytes;  // plane 0, row 3, bytes 0..n
    };
    for (const auto& row : {span_case{0, 7, {0xFF, 0x00}}, span_case{1, 9, {0x7F, 0xC0, 0x00}},
                            span_case{3, 4, {0x18, 0x00}}, span_case{-5, 2, {0xE0, 0x00}},
                            span_case{6, 25, {0x03, 0xFF, 0xFF, 0xC0, 0x00}}}) {
        planar_screen screen;
        screen.fill_span(3, row.x1, row.x2, 1);
        for (std::size_t i = 0; i < row.expected_bytes.size(); ++i) {
            EXPECT_EQ(screen.plane_byte(0, 3, static_cast<int>(i)), row.expected_bytes[i])
                << row.x1 << ".." << row.x2 << " byte " << i;
            EXPECT_EQ(screen.plane_byte(1, 3, static_cast<int>(i)), 0);
        }
    }
    planar_screen screen;
    screen.fill_span(0, 630, 900, 3);
    screen.fill_span(-1, 0, 639, 3);
    screen.fill_span(480, 0, 639, 3);
    EXPECT_EQ(pixels_of(screen, 3).size(), 10U);
}

TEST(planar_drawing, lines_include_both_ends_and_are_clipped) {
    struct line_case {
        int x1, y1, x2, y2;
        pixel_set expected;
    };
    const std::vector<line_case> cases = {
        {5, 5, 5, 5, {{5, 5}}},
        {2, 1, 6, 1, {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {6, 1, 2, 1, {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {3, 4, 3, 1, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
        {-3, -3, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {637, 477, 642, 482, {{637, 477}, {638, 478}, {639, 479}}},
        {-100, 0, -1, 50, {}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    };
    for (const auto& row : cases) {
        planar_screen screen;
        machine::draw_line(screen, row.x1, row.y1, row.x2, row.y2, 9);
        EXPECT_EQ(pixels_of(screen, 9), row.expected)
            << "(" << row.x1 << "," << row.y1 << ")-(" << row.x2 << "," << row.y2 << ")";
    }
}

TEST(planar_drawing, steep_and_shallow_lines_are_unbroken) {
    // One pixel per step along the longer axis, each next to the one before.
    for (const auto& [x2, y2] : std::vector<std::pair<int, int>>{{240, 41}, {1, 230}, {13, 200}}) {
        planar_screen screen;
        machine::draw_line(screen, 200, 200, x2, y2, 4);
        const pixel_set line = pixels_of(screen, 4);
        const int dx = std::abs(x2 - 200);
        const int dy = std::abs(y2 - 200);
        EXPECT_EQ(line.size(), static_cast<std::size_t>(std::max(dx, dy) + 1));
        EXPECT_TRUE(line.contains({200, 200}));
        EXPECT_TRUE(line.contains({x2, y2}));
        for (const auto& [x, y] : line) {
            if (x == x2 && y == y2) continue;
            bool has_neighbour = false;
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    has_neighbour |= (nx != x || ny != y) && line.contains({nx, ny});
                }
            }
            EXPECT_TRUE(has_neighbour) << x << "," << y;
        }
    }
}

TEST(planar_drawing, box_outline_in_either_corner_order) {
    planar_screen forward;
    planar_screen backward;
    machine::draw_box(forward, 1, 40, 240, 230, 1);
    machine::draw_box(backward, 240, 230, 1, 40, 1);
    EXPECT_EQ(forward.planes(), backward.planes());
    const pixel_set outline = pixels_of(forward, 1);
    EXPECT_EQ(outline.size(), static_cast<std::size_t>(2 * 240 + 2 * 189));
    for (const auto& corner : pixel_set{{1, 40}, {240, 40}, {1, 230}, {240, 230}}) {
        EXPECT_TRUE(outline.contains(corner));
    }
    EXPECT_FALSE(outline.contains({2, 41}));
    EXPECT_FALSE(outline.contains({0, 40}));
    EXPECT_FALSE(outline.contains({241, 40}));

    // The readout shadow: its right side at x = 640 lies beyond the screen.
    planar_screen shadow;
    machine::draw_box(shadow, 550, 15, 640, 33, 2);
    const pixel_set drawn = pixels_of(shadow, 2);
    EXPECT_EQ(drawn.size(), static_cast<std::size_t>(2 * 90 + 17));
    EXPECT_TRUE(drawn.contains({639, 15}));
    EXPECT_FALSE(drawn.contains({639, 16}));
}

TEST(planar_drawing, filled_box_is_clipped_to_the_screen) {
    planar_screen screen;
    machine::fill_box(screen, 1, 1, 640, 480, 7);
    EXPECT_EQ(pixels_of(screen, 0).size(), static_cast<std::size_t>(640 + 479));
    EXPECT_EQ(screen.pixel(0, 100), 0);
    EXPECT_EQ(screen.pixel(100, 0), 0);
    EXPECT_EQ(screen.pixel(1, 1), 7);
    EXPECT_EQ(screen.pixel(639, 479), 7);
    // Plane 3 is empty, plane 0 of row 1 is 0x7F then 0xFF.
    EXPECT_EQ(screen.plane_byte(0, 1, 0), 0x7F);
    EXPECT_EQ(screen.plane_byte(0, 1, 1), 0xFF);
    EXPECT_EQ(screen.plane_byte(3, 1, 1), 0x00);

    planar_screen swatch;
    machine::fill_box(swatch, 20, 20, 3, 3, 12);
    EXPECT_EQ(pixels_of(swatch, 12).size(), 18U * 18U);
    EXPECT_EQ(swatch.pixel(3, 3), 12);
    EXPECT_EQ(swatch.pixel(21, 20), 0);

    planar_screen outside;
    machine::fill_box(outside, -50, -50, -1, 479, 12);
    EXPECT_EQ(pixels_of(outside, 12).size(), 0U);
}

TEST(planar_drawing, glyphs_fill_their_cell_in_foreground_on_colour_0) {
    planar_screen screen;
    screen.clear(7);
    std::vector<std::uint8_t> rows(16, 0x00);
    rows[0] = 0x81;
    rows[15] = 0xFF;
    machine::draw_glyph(screen, 2, 16, rows, 1, 12);  // row 2, column 3 of the text cells
    EXPECT_EQ(screen.pixel(16, 16), 12);
    EXPECT_EQ(screen.pixel(17, 16), 0);
    EXPECT_EQ(screen.pixel(23, 16), 12);
    EXPECT_EQ(screen.pixel(20, 20), 0);
    EXPECT_EQ(screen.pixel(15, 16), 7);
    EXPECT_EQ(screen.pixel(24, 16), 7);
    EXPECT_EQ(screen.pixel(16, 15), 7);
    EXPECT_EQ(screen.pixel(16, 32), 7);
    EXPECT_EQ(screen.plane_byte(2, 31, 2), 0xFF);  // 12 = planes 2 and 3
    EXPECT_EQ(screen.plane_byte(0, 31, 2), 0x00);

    // A wide glyph covers two bytes; a cell past the right edge draws only what is on screen.
    std::vector<std::uint8_t> wide(32, 0xFF);
    machine::draw_glyph(screen, 79, 464, wide, 2, 15);
    EXPECT_EQ(screen.pixel(632, 464), 15);
    EXPECT_EQ(screen.pixel(639, 479), 15);
}

TEST(planar_screen, counts_only_writes_that_change_the_picture) {
    planar_screen screen;
    machine::fill_box(screen, 1, 1, 640, 480, 7);
    const auto after_fill = screen.change_count();
    EXPECT_GT(after_fill, 0U);
    machine::fill_box(screen, 1, 1, 640, 480, 7);  // the same again
    machine::draw_line(screen, 5, 5, 100, 90, 7);
    EXPECT_EQ(screen.change_count(), after_fill);
    screen.clear(0);
    const auto after_clear = screen.change_count();
    EXPECT_GT(after_clear, after_fill);
    screen.clear(0);
    machine::fill_box(screen, 0, 0, 0, 0, 0);
    EXPECT_EQ(screen.change_count(), after_clear);
}
