// Pixel and span access to the four bit planes.
#include "machine/display/graphics/planar_screen.h"

#include <algorithm>

namespace machine {

void planar_screen::clear(int colour) {
    for (int plane = 0; plane < plane_count; ++plane) {
        const std::uint8_t value = (colour >> plane) & 1 ? 0xFF : 0x00;
        for (int index = 0; index < plane_size; ++index) store(plane, index, value);
    }
}

int planar_screen::pixel(int x, int y) const {
    if (!on_screen(x, y)) return 0;
    const int index = y * bytes_per_row + x / 8;
    const int shift = 7 - x % 8;
    int colour = 0;
    for (int plane = 0; plane < plane_count; ++plane) {
        colour |= ((planes_[plane][index] >> shift) & 1) << plane;
    }
    return colour;
}

void planar_screen::set_byte_pixels(int y, int byte_index, std::uint8_t mask, int colour) {
    const int index = y * bytes_per_row + byte_index;
    for (int plane = 0; plane < plane_count; ++plane) {
        const std::uint8_t byte = planes_[plane][index];
        store(plane, index, (colour >> plane) & 1 ? byte | mask : byte & ~mask);
    }
}

void planar_screen::set_pixel(int x, int y, int colour) {
    if (!on_screen(x, y)) return;
    set_byte_pixels(y, x / 8, static_cast<std::uint8_t>(0x80 >> (x % 8)), colour);
}

void planar_screen::fill_span(int y, int x1, int x2, int colour) {
    if (y < 0 || y >= height) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width - 1);
    if (x1 > x2) return;
    const int first_byte = x1 / 8;
    const int last_byte = x2 / 8;
    const auto first_mask = static_cast<std::uint8_t>(0xFF >> (x1 % 8));
    const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - x2 % 8));
    if (first_byte == last_byte) {
        set_byte_pixels(y, first_byte, first_mask & last_mask, colour);
        return;
    }
    set_byte_pixels(y, first_byte, first_mask, colour);
    for (int plane = 0; plane < plane_count; ++plane) {
        const std::uint8_t value = (colour >> plane) & 1 ? 0xFF : 0x00;
        for (int index = y * bytes_per_row + first_byte + 1; index < y * bytes_per_row + last_byte;
             ++index) {
            store(plane, index, value);
        }
    }
    set_byte_pixels(y, last_byte, last_mask, colour);
}

}  // namespace machine
