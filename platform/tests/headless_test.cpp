// The headless run: one script step per key read, the run ended when the script is used up, and
// a full reset of the platform at each start.
#include "platform/testing/headless.h"

#include <gtest/gtest.h>

#include "platform/graphics_screen.h"
#include "platform/internal/platform_backend.h"
#include "platform/key_read.h"
#include "platform/mouse_driver.h"
#include "platform/program_lifecycle.h"
#include "platform/text_screen.h"

TEST(headless, key_reads_play_the_script_then_end_the_run) {
    const std::string up{'\0', scan_up};
    start_headless({{"a"}, {""}, {up}, {"\x1b"}});
    EXPECT_EQ(read_key(), "a");
    EXPECT_EQ(read_key(), "");
    EXPECT_EQ(read_key(), up);
    EXPECT_EQ(script_position(), 3U);
    EXPECT_EQ(read_key(), "\x1b");
    EXPECT_THROW(read_key(), script_ended);
    EXPECT_EQ(script_position(), 4U);
}

TEST(headless, empty_script_ends_at_the_first_key_read) {
    start_headless({});
    EXPECT_THROW(read_key(), script_ended);
}

TEST(headless, program_end_carries_the_exit_code) {
    start_headless({});
    try {
        end_program(3);
        FAIL() << "end_program returned";
    } catch (const program_ended& ended) {
        EXPECT_EQ(ended.exit_code, 3);
        EXPECT_EQ(ended.failure_message, "");
    }
}

TEST(headless, command_tail_is_set_for_the_run) {
    start_headless({});
    EXPECT_EQ(command_tail(), "");
    set_headless_command_tail("/?");
    EXPECT_EQ(command_tail(), "/?");
    start_headless({});
    EXPECT_EQ(command_tail(), "");
}

TEST(headless, start_resets_screen_colours_mouse_mode_and_graphics_screen) {
    start_headless({});
    set_colours(14, 1);
    locate(20, 40, false);
    write_text("left over");
    register_block input;
    input.ax = 1;
    register_block output;
    call_mouse_driver(input, output);
    select_graphics_mode();
    fill_box(0, 0, 7, 7, 12);
    ASSERT_EQ(read_pixel(3, 3), 12);

    start_headless({});
    EXPECT_EQ(read_pixel(3, 3), 0);
    EXPECT_EQ(current_video_mode(), video_mode::text);
    EXPECT_EQ(current_foreground(), 7);
    EXPECT_EQ(current_background(), 0);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 1);
    EXPECT_TRUE(cursor_visible());
    EXPECT_EQ(read_cell(20, 40).code, ' ');
    EXPECT_EQ(read_cell(20, 40).attribute, 0x07);
    EXPECT_FALSE(mouse_pointer_shown());
}
