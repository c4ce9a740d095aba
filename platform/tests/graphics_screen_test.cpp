// The graphics screen as the programs use it: mode selection, drawing with its checks, text
// cells (code page 437 and GB2312 pairs, numbers) drawn through the text screen, and the key
// read told about drawings only when they change the picture.
#include "platform/graphics_screen.h"

#include <gtest/gtest.h>

#include "machine/display/graphics/unifont_glyphs.h"
#include "platform/internal/platform_backend.h"
#include "platform/key_read.h"
#include "platform/mouse_driver.h"
#include "platform/testing/headless.h"
#include "platform/testing/headless_checks.h"
#include "platform/text_screen.h"

namespace {

int run_failure_message_colour(int colour) {
    try {
        fill_box(0, 0, 10, 10, colour);
    } catch (const program_ended& ended) {
        return ended.failure_message == "Illegal function call" ? 1 : 2;
    }
    return 0;
}

}  // namespace

TEST(graphics_screen, selecting_the_mode_clears_to_colour_0_and_gives_30_rows) {
    start_headless({});
    select_graphics_mode();
    fill_box(0, 0, 639, 479, 7);
    select_graphics_mode();
    EXPECT_TRUE(graphics_mode_selected());
    EXPECT_EQ(screen_rows(), 30);
    EXPECT_EQ(read_pixel(0, 0), 0);
    EXPECT_EQ(read_pixel(639, 479), 0);
    EXPECT_EQ(read_plane_byte(0, 0, 80), 0);  // beyond the row: nothing, no crash
    EXPECT_EQ(read_plane_byte(4, 0, 0), 0);
}

TEST(graphics_screen, text_cells_show_glyphs_in_the_foreground_on_colour_0) {
    start_headless({});
    select_graphics_mode();
    fill_box(0, 0, 639, 479, 7);
    locate(1, 20);
    set_colours(12, keep_colour);
    write_text("K\xE1!");
    EXPECT_TRUE(cell_shows(1, 20, 'K', 12));
    EXPECT_TRUE(cell_shows(1, 21, 0xE1, 12));
    EXPECT_TRUE(cell_shows(1, 22, '!', 12));
    EXPECT_EQ(read_pixel(8 * 22, 0), 7);  // the next cell is untouched

    // The readout of the painter: a blank, 120, three blanks, 45 and a blank.
    locate(2, 70);
    write_number(120);
    write_number(45);
    const std::string shown = " 120  45 ";
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        EXPECT_TRUE(cell_shows(2, 70 + i, static_cast<std::uint8_t>(shown[i]), 12)) << i;
    }
    locate(3, 1);
    write_number(-7);
    EXPECT_TRUE(cell_shows(3, 1, '-', 12));
    EXPECT_TRUE(cell_shows(3, 2, '7', 12));
}

TEST(graphics_screen, a_gb2312_pair_is_one_wide_glyph_over_two_columns) {
    start_headless({});
    select_graphics_mode();
    locate(1, 1);
    set_colours(14, keep_colour);
    write_text(
        "\xD6\xD0"
        "a\xE1");  // U+4E2D, then 'a' and a lone 0xE1 at the end
    const auto wide = machine::unifont_glyphs::installed().glyph_16x16(0x4E2D);
    for (int line = 0; line < 16; ++line) {
        for (int bit = 0; bit < 16; ++bit) {
            const int expected = (wide[2 * line + bit / 8] >> (7 - bit % 8)) & 1 ? 14 : 0;
            ASSERT_EQ(read_pixel(bit, line), expected) << bit << "," << line;
        }
    }
    EXPECT_TRUE(cell_shows(1, 3, 'a', 14));
    EXPECT_TRUE(cell_shows(1, 4, 0xE1, 14));
}

TEST(graphics_screen, colours_outside_0_to_15_stop_with_illegal_function_call) {
    for (const int colour : {-1, 16, 255}) {
        start_headless({});
        select_graphics_mode();
        EXPECT_EQ(run_failure_message_colour(colour), 1) << colour;
    }
    start_headless({});
    select_graphics_mode();
    EXPECT_EQ(run_failure_message_colour(15), 0);
}

TEST(graphics_screen, a_key_read_counts_activity_only_when_the_picture_differs) {
    start_headless({{""}, {""}, {""}, {""}});
    select_graphics_mode();
    const auto draw_overlapping_frame = [] {
        // Two outlines that cross: each pass sets and clears the same pixels again.
        draw_box(551, 14, 639, 32, 15);
        draw_box(550, 15, 640, 33, 0);
        locate(18, 1);
        set_colours(12, keep_colour);
        write_text("x");
    };
    draw_overlapping_frame();
    read_key();
    const auto after_first = screen_activity();
    draw_overlapping_frame();
    read_key();
    EXPECT_EQ(screen_activity(), after_first);
    draw_overlapping_frame();
    fill_box(3, 3, 20, 20, 4);
    read_key();
    EXPECT_GT(screen_activity(), after_first);
}

namespace {

// Records the idle wait each key read allows.
class recording_input final : public input_source {
  public:
    explicit recording_input(std::vector<std::chrono::milliseconds>& waits) : waits_(waits) {}
    std::string read_key(std::chrono::milliseconds idle_wait) override {
        waits_.push_back(idle_wait);
        return {};
    }
    pointer_state read_pointer() override { return {}; }
    void discard_keys() override {}

  private:
    std::vector<std::chrono::milliseconds>& waits_;
};

class counting_display final : public text_display {
  public:
    void show(const text_frame&, const std::bitset<text_rows>&) override {}
    void give_back() override {}
};

}  // namespace

TEST(graphics_screen, text_left_unshown_at_the_switch_does_not_keep_an_idle_loop_busy) {
    start_headless({});
    install_text_display(std::make_unique<counting_display>());
    std::vector<std::chrono::milliseconds> waits;
    install_input_source(std::make_unique<recording_input>(waits));
    write_text("typed in text mode, never shown");
    select_graphics_mode();
    for (int pass = 0; pass < 3; ++pass) {
        draw_box(1, 1, 21, 21, 15);
        read_key();
    }
    install_text_display(nullptr);
    ASSERT_EQ(waits.size(), 3U);
    EXPECT_GT(waits[2].count(), 0) << "the third pass changed nothing and may wait";
}

TEST(graphics_screen, the_pointer_is_drawn_inside_the_limits_the_program_set) {
    start_headless({});
    select_graphics_mode();
    register_block request;
    register_block result;
    request.ax = 7;
    request.cx = 240;  // limits given in either order
    request.dx = 1;
    call_mouse_driver(request, result);
    request.ax = 8;
    request.cx = 41;
    request.dx = 230;
    call_mouse_driver(request, result);
    for (const auto& [raw, expected] :
         std::vector<std::pair<pointer_state, pointer_state>>{{{0, 0, 0}, {0, 1, 41}},
                                                              {{0, 639, 479}, {0, 240, 230}},
                                                              {{1, 120, 100}, {1, 120, 100}}}) {
        const pointer_state limited = pointer_within_limits(raw);
        EXPECT_EQ(limited.x, expected.x);
        EXPECT_EQ(limited.y, expected.y);
    }
}
