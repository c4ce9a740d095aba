// Turning the planes into a frame of 32-bit ARGB pixels in the VGA palette, and the pointer
// arrow drawn over a frame (never into the planes).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "machine/display/graphics/planar_screen.h"

namespace machine {

// The 16 colours of the VGA palette (channel values 00, 55, AA, FF) as 0xFFRRGGBB.
extern const std::array<std::uint32_t, 16> vga_palette;

// pixels holds 640 x 480 values, row by row.
void planes_to_pixels(const planar_screen& screen, std::span<std::uint32_t> pixels);
// The same for rows first_row to last_row and plane bytes first_byte to last_byte (eight pixels
// each) alone; the other pixels are left as they are.
void planes_to_pixels(const planar_screen& screen, std::span<std::uint32_t> pixels, int first_row,
                      int last_row, int first_byte, int last_byte);

// The box the pointer arrow covers from its tip.
inline constexpr int pointer_arrow_width = 11;
inline constexpr int pointer_arrow_height = 17;

// The arrow pointer with its tip at (x, y): white with a black edge, clipped to the frame.
void draw_pointer_arrow(std::span<std::uint32_t> pixels, int x, int y);

}  // namespace machine
