// Flood fill bounded by one colour: closed and open shapes, seeds that change nothing, walls a
// 4-connected fill cannot pass, and a comparison with a plain breadth-first fill on random walls.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <tuple>

#include "machine/display/graphics/planar_drawing.h"

using machine::planar_screen;

namespace {

int count_colour(const planar_screen& screen, int colour) {
    int count = 0;
    for (int y = 0; y < planar_screen::height; ++y) {
        for (int x = 0; x < planar_screen::width; ++x) count += screen.pixel(x, y) == colour;
    }
    return count;
}

// The fill written the obvious way, one pixel at a time.
void reference_fill(planar_screen& screen, int x, int y, int colour, int border) {
    std::vector<bool> seen(planar_screen::width * planar_screen::height);
    std::deque<std::pair<int, int>> queue{{x, y}};
    while (!queue.empty()) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        if (!planar_screen::on_screen(px, py) || seen[py * planar_screen::width + px] ||
            screen.pixel(px, py) == border) {
            continue;
        }
        seen[py * planar_screen::width + px] = true;
        queue.insert(queue.end(), {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}});
    }
    for (int py = 0; py < planar_screen::height; ++py) {
        for (int px = 0; px < planar_screen::width; ++px) {
            if (seen[py * planar_screen::width + px]) screen.set_pixel(px, py, colour);
        }
    }
}

}  // namespace

TEST(flood_fill, fills_inside_a_closed_outline_only) {
    planar_screen screen;
    screen.clear(7);
    machine::draw_box(screen, 1, 40, 240, 230, 1);
    machine::flood_fill(screen, 100, 100, 4, 1);
    EXPECT_EQ(count_colour(screen, 4), 238 * 189);
    EXPECT_EQ(screen.pixel(2, 41), 4);
    EXPECT_EQ(screen.pixel(239, 229), 4);
    EXPECT_EQ(screen.pixel(1, 40), 1);
    EXPECT_EQ(screen.pixel(0, 0), 7);
    EXPECT_EQ(screen.pixel(241, 100), 7);
}

TEST(flood_fill, escapes_through_a_gap_and_runs_over_the_whole_screen) {
    planar_screen screen;
    screen.clear(7);
    machine::draw_box(screen, 1, 40, 240, 230, 9);
    screen.set_pixel(240, 100, 7);  // one pixel missing from the right side
    machine::flood_fill(screen, 100, 100, 9, 9);
    EXPECT_EQ(count_colour(screen, 9), 640 * 480);
}

TEST(flood_fill, seeds_that_change_nothing) {
    planar_screen screen;
    screen.clear(7);
    machine::draw_box(screen, 10, 10, 20, 20, 9);
    const auto before = screen.planes();
    machine::flood_fill(screen, 10, 15, 9, 9);  // on the border colour
    machine::flood_fill(screen, -1, 15, 9, 9);  // off the screen
    machine::flood_fill(screen, 300, 480, 9, 9);
    EXPECT_EQ(screen.planes(), before);
}

TEST(flood_fill, a_diagonal_wall_holds_a_four_connected_fill) {
    planar_screen screen;
    machine::draw_line(screen, 0, 0, 479, 479, 12);
    machine::flood_fill(screen, 5, 0, 12, 12);  // above the diagonal
    for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, int>>{
             {1, 0, 12}, {639, 479, 12}, {479, 478, 12}, {0, 1, 0}, {478, 479, 0}}) {
        EXPECT_EQ(screen.pixel(x, y), expected) << x << "," << y;
    }
}

TEST(flood_fill, fill_colour_other_than_the_border_passes_its_own_colour) {
    planar_screen screen;
    machine::fill_box(screen, 0, 0, 639, 479, 3);
    machine::fill_box(screen, 100, 100, 200, 200, 5);  // same as the fill colour: passed over
    machine::draw_box(screen, 50, 50, 300, 300, 1);
    machine::flood_fill(screen, 60, 60, 5, 1);
    EXPECT_EQ(count_colour(screen, 5), 249 * 249);
    EXPECT_EQ(screen.pixel(49, 49), 3);
}

TEST(flood_fill, matches_a_plain_breadth_first_fill_on_random_walls) {
    std::mt19937 random(20261223);
    for (int trial = 0; trial < 6; ++trial) {
        planar_screen screen;
        screen.clear(7);
        const int density = 35 + trial * 5;  // percent of pixels that are walls, near the limit
        std::uniform_int_distribution<int> percent(0, 99);
        for (int y = 0; y < planar_screen::height; ++y) {
            for (int x = 0; x < planar_screen::width; ++x) {
                if (percent(random) < density) screen.set_pixel(x, y, 2);
            }
        }
        for (int line = 0; line < 20; ++line) {
            std::uniform_int_distribution<int> across(-20, 660);
            machine::draw_line(screen, across(random), across(random), across(random),
                               across(random), 2);
        }
        planar_screen expected = screen;
        const int seed_x = 64 * trial + 63;  // on word edges, where the runs are joined
        const int seed_y = 80 * trial + 3;
        screen.set_pixel(seed_x, seed_y, 7);
        expected.set_pixel(seed_x, seed_y, 7);
        machine::flood_fill(screen, seed_x, seed_y, 10, 2);
        reference_fill(expected, seed_x, seed_y, 10, 2);
        EXPECT_EQ(screen.planes(), expected.planes()) << "trial " << trial;
    }
}
