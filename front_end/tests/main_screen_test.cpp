// The main screen on the headless display, cell by cell against the hand-built picture, and
// the state it leaves for the steps drawing after it.
#include <gtest/gtest.h>

#include "front_end/tests/expected_screen.h"
#include "front_end/zoki.h"
#include "platform/testing/headless.h"
#include "platform/text_screen.h"

namespace {

TEST(main_screen, matches_the_picture_cell_by_cell) {
    start_headless({});
    draw_main_screen();
    EXPECT_EQ(differences_from_screen(expected_main_screen()), "");
    EXPECT_EQ(current_foreground(), 1);
    EXPECT_EQ(current_background(), 14);
    EXPECT_EQ(cursor_row(), 6);
    EXPECT_EQ(cursor_column(), 1);
}

TEST(main_screen, a_second_call_restores_the_first_picture) {
    start_headless({});
    draw_main_screen();
    set_colours(14, 12);
    locate(9, 10);
    write_text("    * . ZIP    ");
    set_colours(15, 0);
    locate(6, 47);
    write_text("a:\\scribbled.zip");
    locate(24, 1);
    write_line("a line end on row 24 scrolls rows 1 to 24");
    draw_main_screen();
    EXPECT_EQ(differences_from_screen(expected_main_screen()), "");
}

TEST(main_screen, backgrounds_eight_to_fifteen_show_as_the_low_colours) {
    start_headless({});
    draw_main_screen();
    EXPECT_EQ(read_cell(25, 30).attribute, 0x3F);  // 15 on 11
    EXPECT_EQ(read_cell(6, 20).attribute, 0x5A);   // 10 on 13
    EXPECT_EQ(read_cell(5, 40).attribute, 0x69);   // 9 on 14
    EXPECT_EQ(read_cell(20, 40).attribute, 0x1F);  // 15 on 9
    EXPECT_EQ(read_cell(13, 47).code, 24);
    EXPECT_EQ(read_cell(13, 48).code, 25);
    EXPECT_EQ(read_cell(13, 46).code, ' ');
    EXPECT_EQ(read_cell(13, 49).code, ' ');
}

}  // namespace
