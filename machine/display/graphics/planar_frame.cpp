// Planes to pixels eight at a time: each plane byte is spread to one bit per nibble, the four
// spread planes are combined into eight colour numbers, and each is looked up in the palette.
#include "machine/display/graphics/planar_frame.h"

namespace machine {

const std::array<std::uint32_t, 16> vga_palette = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};

namespace {

// spread[b]: nibble j (from the least significant) holds bit 7 - j of b, so pixel j of the byte.
constexpr std::array<std::uint32_t, 256> make_spread() {
    std::array<std::uint32_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint32_t spread = 0;
        for (unsigned pixel = 0; pixel < 8; ++pixel) {
            spread |= ((byte >> (7 - pixel)) & 1U) << (4 * pixel);
        }
        table[byte] = spread;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> spread = make_spread();

// The arrow: '#' edge (black), '.' inside (white).
constexpr const char* arrow[] = {
    "#",        "##",       "#.#",       "#..#",       "#...#",       "#....#",
    "#.....#",  "#......#", "#.......#", "#........#", "#.....#####", "#..#..#",
    "#.# #..#", "##  #..#", "#    #..#", "      #..#", "       ##",
};

}  // namespace

void planes_to_pixels(const planar_screen& screen, std::span<std::uint32_t> pixels) {
    const auto& planes = screen.planes();
    std::uint32_t* out = pixels.data();
    for (int index = 0; index < planar_screen::plane_size; ++index) {
        const std::uint32_t colours = spread[planes[0][index]] | spread[planes[1][index]] << 1 |
                                      spread[planes[2][index]] << 2 | spread[planes[3][index]] << 3;
        for (int pixel = 0; pixel < 8; ++pixel) {
            *out++ = vga_palette[(colours >> (4 * pixel)) & 15];
        }
    }
}

void planes_to_pixels(const planar_screen& screen, std::span<std::uint32_t> pixels, int first_row,
                      int last_row, int first_byte, int last_byte) {
    const auto& planes = screen.planes();
    for (int row = first_row; row <= last_row; ++row) {
        const int start = row * planar_screen::bytes_per_row;
        std::uint32_t* out = pixels.data() + (start + first_byte) * 8;
        for (int index = start + first_byte; index <= start + last_byte; ++index) {
            const std::uint32_t colours = spread[planes[0][index]] | spread[planes[1][index]] << 1 |
                                          spread[planes[2][index]] << 2 |
                                          spread[planes[3][index]] << 3;
            for (int pixel = 0; pixel < 8; ++pixel) {
                *out++ = vga_palette[(colours >> (4 * pixel)) & 15];
            }
        }
    }
}

void draw_pointer_arrow(std::span<std::uint32_t> pixels, int x, int y) {
    int row = 0;
    for (const char* line : arrow) {
        for (int column = 0; line[column] != '\0'; ++column) {
            const int px = x + column;
            const int py = y + row;
            if (line[column] == ' ' || !planar_screen::on_screen(px, py)) continue;
            pixels[static_cast<std::size_t>(py * planar_screen::width + px)] =
                line[column] == '#' ? vga_palette[0] : vga_palette[15];
        }
        ++row;
    }
}

}  // namespace machine
