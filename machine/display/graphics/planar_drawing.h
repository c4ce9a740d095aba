// Drawing on the planar screen: straight lines, rectangle outlines and filled rectangles (all
// clipped to the screen), flood fill bounded by one colour, and glyphs in text cells.
#pragma once

#include <cstdint>
#include <span>

#include "machine/display/graphics/planar_screen.h"

namespace machine {

// Coordinates may lie off the screen (each beyond +-32767 is the caller's to refuse); only the
// pixels on the screen are drawn.
void draw_line(planar_screen& screen, int x1, int y1, int x2, int y2, int colour);
void draw_box(planar_screen& screen, int x1, int y1, int x2, int y2, int colour);
void fill_box(planar_screen& screen, int x1, int y1, int x2, int y2, int colour);

// Sets every pixel reachable from (x, y) through horizontal and vertical neighbours without
// passing a pixel of border_colour. A seed off the screen or of border_colour changes nothing.
void flood_fill(planar_screen& screen, int x, int y, int colour, int border_colour);

// A glyph of 16 rows, each `bytes_per_row` bytes (1 for 8x16, 2 for 16x16, bit 7 leftmost), at
// the byte column byte_x and pixel row top: glyph bits in the foreground, the rest colour 0.
// The parts beyond the screen are not drawn.
void draw_glyph(planar_screen& screen, int byte_x, int top, std::span<const std::uint8_t> rows,
                int bytes_per_row, int foreground);

}  // namespace machine
