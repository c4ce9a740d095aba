// The frame shown in a window: every colour number through the VGA palette, and the pointer
// drawn into the frame only.
#include "machine/display/graphics/planar_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using machine::planar_screen;

namespace {

// The VGA's 16 default colours as 0xFFRRGGBB, written out here rather than taken from the
// implementation: the low intensities are 0xAA, the bright ones add 0x55, colour 6 is brown.
constexpr std::array<std::uint32_t, 16> vga_colours = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA,  // black, blue, green, cyan
    0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,  // red, magenta, brown, light grey
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,  // dark grey, light blue, green, cyan
    0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,  // light red, magenta, yellow, white
};

}  // namespace

TEST(planar_frame, colours_map_through_the_vga_palette) {
    planar_screen screen;
    for (int colour = 0; colour < 16; ++colour) screen.set_pixel(colour + 3, 7, colour);
    std::vector<std::uint32_t> pixels(640 * 480);
    machine::planes_to_pixels(screen, pixels);
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(pixels[7 * 640 + colour + 3], vga_colours[colour]) << colour;
    }
}

TEST(planar_frame, pointer_goes_into_the_frame_not_the_planes) {
    planar_screen screen;
    screen.clear(7);
    const auto planes = screen.planes();
    std::vector<std::uint32_t> pixels(640 * 480);
    machine::planes_to_pixels(screen, pixels);
    machine::draw_pointer_arrow(pixels, 100, 50);
    EXPECT_EQ(pixels[50 * 640 + 100], vga_colours[0]);  // the tip is its black edge
    EXPECT_EQ(pixels[55 * 640 + 102], vga_colours[15]);
    EXPECT_EQ(pixels[50 * 640 + 99], vga_colours[7]);
    EXPECT_EQ(screen.planes(), planes);
    machine::draw_pointer_arrow(pixels, 636, 475);  // clipped at the corner
    EXPECT_EQ(pixels[479 * 640 + 636], vga_colours[0]);
}
