// Lines (Bresenham's, endpoints included), rectangle outlines, filled rectangles and glyphs.
#include "machine/display/graphics/planar_drawing.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace machine {

void draw_line(planar_screen& screen, int x1, int y1, int x2, int y2, int colour) {
    // A line wholly beyond one edge draws nothing.
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) ||
        (x1 >= planar_screen::width && x2 >= planar_screen::width) ||
        (y1 >= planar_screen::height && y2 >= planar_screen::height)) {
        return;
    }
    if (y1 == y2) {
        screen.fill_span(y1, std::min(x1, x2), std::max(x1, x2), colour);
        return;
    }
    const long dx = std::labs(static_cast<long>(x2) - x1);
    const long dy = -std::labs(static_cast<long>(y2) - y1);
    const int step_x = x1 < x2 ? 1 : -1;
    const int step_y = y1 < y2 ? 1 : -1;
    long error = dx + dy;
    long x = x1;
    long y = y1;
    for (;;) {
        screen.set_pixel(static_cast<int>(x), static_cast<int>(y), colour);
        if (x == x2 && y == y2) break;
        const long doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += step_x;
        }
        if (doubled <= dx) {
            error += dx;
            y += step_y;
        }
    }
}

void draw_box(planar_screen& screen, int x1, int y1, int x2, int y2, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    screen.fill_span(y1, x1, x2, colour);
    screen.fill_span(y2, x1, x2, colour);
    const int top = std::max(y1 + 1, 0);
    const int bottom = std::min(y2 - 1, planar_screen::height - 1);
    for (int y = top; y <= bottom; ++y) {
        screen.set_pixel(x1, y, colour);
        screen.set_pixel(x2, y, colour);
    }
}

void fill_box(planar_screen& screen, int x1, int y1, int x2, int y2, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int top = std::max(y1, 0);
    const int bottom = std::min(y2, planar_screen::height - 1);
    for (int y = top; y <= bottom; ++y) screen.fill_span(y, x1, x2, colour);
}

void draw_glyph(planar_screen& screen, int byte_x, int top, std::span<const std::uint8_t> rows,
                int bytes_per_row, int foreground) {
    for (int row = 0; row < 16; ++row) {
        const int y = top + row;
        if (y < 0 || y >= planar_screen::height) continue;
        for (int column = 0; column < bytes_per_row; ++column) {
            const int byte_index = byte_x + column;
            if (byte_index < 0 || byte_index >= planar_screen::bytes_per_row) continue;
            const std::size_t at = static_cast<std::size_t>(row * bytes_per_row + column);
            const std::uint8_t bits = at < rows.size() ? rows[at] : 0;
            screen.set_byte_pixels(y, byte_index, static_cast<std::uint8_t>(~bits), 0);
            screen.set_byte_pixels(y, byte_index, bits, foreground);
        }
    }
}

}  // namespace machine
