// Flood fill bounded by one colour, by scanlines over per-row bit masks: a span is grown left
// and right a 64-pixel word at a time, and one seed is pushed per open run above and below it.
// The seeds live on an explicit stack, so a whole-screen fill needs no deep recursion.
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "machine/display/graphics/planar_drawing.h"

namespace machine {
namespace {

constexpr int words_per_row = planar_screen::width / 64;
using row_mask = std::array<std::uint64_t, words_per_row>;  // bit 63 of word 0 is pixel 0

bool bit_set(const row_mask& row, int x) {
    return (row[x >> 6] >> (63 - (x & 63))) & 1;
}

// The last pixel of the run of set bits that holds x.
int run_end(const row_mask& row, int x) {
    int word = x >> 6;
    int shift = x & 63;
    int end = x - 1;
    for (;;) {
        const int ones = std::countl_zero(static_cast<std::uint64_t>(~(row[word] << shift)));
        end += ones;
        if (ones < 64 - shift || ++word == words_per_row) return end;
        shift = 0;
    }
}

// The first pixel of the run of set bits that holds x.
int run_start(const row_mask& row, int x) {
    int word = x >> 6;
    int shift = 63 - (x & 63);
    int start = x + 1;
    for (;;) {
        const int ones = std::countr_zero(static_cast<std::uint64_t>(~(row[word] >> shift)));
        start -= ones;
        if (ones < 64 - shift || word-- == 0) return start;
        shift = 0;
    }
}

// The first set bit at or after x, or planar_screen::width when there is none.
int next_set(const row_mask& row, int x) {
    int word = x >> 6;
    std::uint64_t bits = row[word] & (~std::uint64_t{0} >> (x & 63));
    for (;;) {
        if (bits != 0) return word * 64 + std::countl_zero(bits);
        if (++word == words_per_row) return planar_screen::width;
        bits = row[word];
    }
}

void clear_bits(row_mask& row, int x1, int x2) {
    for (int word = x1 >> 6; word <= x2 >> 6; ++word) {
        const int low = std::max(x1, word * 64) - word * 64;
        const int high = std::min(x2, word * 64 + 63) - word * 64;
        const std::uint64_t mask = (~std::uint64_t{0} >> low) & (~std::uint64_t{0} << (63 - high));
        row[word] &= ~mask;
    }
}

struct seed {
    int x;
    int y;
};

}  // namespace

void flood_fill(planar_screen& screen, int x, int y, int colour, int border_colour) {
    if (!planar_screen::on_screen(x, y)) return;
    border_colour &= 15;
    // open: pixels not of the border colour and not yet filled.
    std::vector<row_mask> open(planar_screen::height);
    for (int row = 0; row < planar_screen::height; ++row) {
        for (int word = 0; word < words_per_row; ++word) {
            std::uint64_t differs = 0;
            for (int plane = 0; plane < planar_screen::plane_count; ++plane) {
                std::uint64_t bits = 0;
                const std::uint8_t* bytes = screen.plane_row(plane, row) + word * 8;
                for (int byte = 0; byte < 8; ++byte) bits = bits << 8 | bytes[byte];
                differs |= (border_colour >> plane) & 1 ? ~bits : bits;
            }
            open[row][word] = differs;
        }
    }
    if (!bit_set(open[y], x)) return;

    std::vector<row_mask> filled(planar_screen::height, row_mask{});
    std::vector<seed> seeds{{x, y}};
    seeds.reserve(1024);
    while (!seeds.empty()) {
        const seed at = seeds.back();
        seeds.pop_back();
        row_mask& row = open[at.y];
        if (!bit_set(row, at.x)) continue;
        const int left = run_start(row, at.x);
        const int right = run_end(row, at.x);
        clear_bits(row, left, right);
        for (int word = left >> 6; word <= right >> 6; ++word) {
            const int low = std::max(left, word * 64) - word * 64;
            const int high = std::min(right, word * 64 + 63) - word * 64;
            filled[at.y][word] |= (~std::uint64_t{0} >> low) & (~std::uint64_t{0} << (63 - high));
        }
        for (const int next_y : {at.y - 1, at.y + 1}) {
            if (next_y < 0 || next_y >= planar_screen::height) continue;
            const row_mask& next_row = open[next_y];
            for (int start = next_set(next_row, left); start <= right;) {
                seeds.push_back({start, next_y});
                const int end = run_end(next_row, start);
                if (end + 1 >= planar_screen::width) break;
                start = next_set(next_row, end + 1);
            }
        }
    }

    for (int row = 0; row < planar_screen::height; ++row) {
        for (int word = 0; word < words_per_row; ++word) {
            const std::uint64_t mask = filled[row][word];
            if (mask == 0) continue;
            for (int byte = 0; byte < 8; ++byte) {
                const auto bits = static_cast<std::uint8_t>(mask >> (56 - 8 * byte));
                if (bits != 0) screen.set_byte_pixels(row, word * 8 + byte, bits, colour);
            }
        }
    }
}

}  // namespace machine
