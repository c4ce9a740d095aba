// The frame shown in a window: every colour number through the VGA palette, and the pointer
// drawn into the frame only.
#include "machine/display/graphics/planar_frame.h"

#include <gtest/gtest.h>

#include <vector>

using machine::planar_screen;

TEST(planar_frame, colours_map_through_the_vga_palette) {
    planar_screen screen;
    for (int colour = 0; colour < 16; ++colour) screen.set_pixel(colour + 3, 7, colour);
    std::vector<std::uint32_t> pixels(640 * 480);
    machine::planes_to_pixels(screen, pixels);
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(pixels[7 * 640 + colour + 3], machine::vga_palette[colour]) << colour;
    }
    EXPECT_EQ(machine::vga_palette[6], 0xFFAA5500U);  // brown, not dark yellow
    EXPECT_EQ(machine::vga_palette[9], 0xFF5555FFU);
}

TEST(planar_frame, pointer_goes_into_the_frame_not_the_planes) {
    planar_screen screen;
    screen.clear(7);
    const auto planes = screen.planes();
    std::vector<std::uint32_t> pixels(640 * 480);
    machine::planes_to_pixels(screen, pixels);
    machine::draw_pointer_arrow(pixels, 100, 50);
    EXPECT_EQ(pixels[50 * 640 + 100], machine::vga_palette[0]);  // the tip is its black edge
    EXPECT_EQ(pixels[55 * 640 + 102], machine::vga_palette[15]);
    EXPECT_EQ(pixels[50 * 640 + 99], machine::vga_palette[7]);
    EXPECT_EQ(screen.planes(), planes);
    machine::draw_pointer_arrow(pixels, 636, 475);  // clipped at the corner
    EXPECT_EQ(pixels[479 * 640 + 636], machine::vga_palette[0]);
}
