// The text page rules: attribute encoding, clearing, positioning, colours, and where each write
// leaves the cursor and what it scrolls.
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/internal/platform_backend.h"
#include "platform/testing/headless.h"

namespace {

// Reads column 1 to text_columns in turn, blanks included, so the result is a full row wide and
// nothing is trimmed. Comparisons with std::string(80, ' ') rely on that, while tests that care
// only about the start of a row cut it with substr.
std::string row_text(int row) {
    std::string text;
    for (int column = 1; column <= text_columns; ++column) {
        text += static_cast<char>(read_cell(row, column).code);
    }
    return text;
}

// Marks every row with its own letter in column 1 so that scrolling shows.
void label_rows() {
    // Row 1 gets 'A', row 24 'X' and row 25 'Y'; after one scroll row 1 shows 'B'. One character
    // per row in column 1 never wraps, so labelling scrolls nothing itself. It leaves the cursor
    // on row 25, so callers must locate again before the write they test.
    for (int row = 1; row <= text_rows; ++row) {
        locate(row, 1);
        write_character('A' + row - 1);
    }
}

class text_screen_test : public ::testing::Test {
  protected:
    // Runs before each TEST_F, so every test begins on a fresh page. Tests that loop over cases
    // call start_headless again themselves, because SetUp runs once per test and not once per
    // case.
    void SetUp() override { start_headless({}); }
};

}  // namespace

TEST(text_attribute, encodes_foreground_background_and_blink) {
    struct case_row {
        int foreground, background, expected;
    };
    // The foreground's low four bits fill bits 0-3, the background modulo 8 fills bits 4-6, and a
    // foreground of 16 or more sets bit 7. For {20, 3}: 20 is 16 + 4, giving 0x80 + 0x30 + 0x04 =
    // 0xB4. For {1, 14}: 14 mod 8 is 6, giving 0x61. Only the first row names case_row; the list's
    // type is deduced from it.
    for (const auto& row : {case_row{7, 0, 0x07},
                            {15, 1, 0x1F},
                            {0, 7, 0x70},
                            {1, 14, 0x61},
                            {10, 13, 0x5A},
                            {16, 0, 0x80},
                            {31, 15, 0xFF},
                            {20, 3, 0xB4},
                            {0, 8, 0x00},
                            {4, 9, 0x14}}) {
        EXPECT_EQ(text_attribute(row.foreground, row.background), row.expected)
            << row.foreground << " on " << row.background;
    }
}

TEST_F(text_screen_test, starts_blank_in_light_grey_on_black_with_cursor_home) {
    EXPECT_EQ(current_foreground(), 7);
    EXPECT_EQ(current_background(), 0);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 1);
    EXPECT_TRUE(cursor_visible());
    for (int row = 1; row <= text_rows; ++row) {
        EXPECT_EQ(row_text(row), std::string(80, ' '));
        EXPECT_EQ(read_cell(row, 80).attribute, 0x07);
    }
}

TEST_F(text_screen_test, clear_uses_current_colours_and_homes_cursor) {
    write_text("junk");
    locate(12, 40);
    set_colours(8, 1);
    clear_screen();
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 1);
    for (int row : {1, 13, 25}) {
        EXPECT_EQ(row_text(row), std::string(80, ' '));
        // Background 1 in the high half and foreground 8 in the low half make 0x18. Checking
        // columns 1 and 80 shows that the blanks are coloured across the whole row.
        EXPECT_EQ(read_cell(row, 1).attribute, 0x18);
        EXPECT_EQ(read_cell(row, 80).attribute, 0x18);
    }
}

TEST_F(text_screen_test, colours_can_be_kept_one_at_a_time) {
    set_colours(14, 5);
    set_colours(keep_colour, 2);
    EXPECT_EQ(current_foreground(), 14);
    EXPECT_EQ(current_background(), 2);
    set_colours(3, keep_colour);
    EXPECT_EQ(current_foreground(), 3);
    EXPECT_EQ(current_background(), 2);
    // The getters alone would not show that a kept colour reaches the page, so a cell is written
    // and its attribute checked too.
    write_character('x');
    EXPECT_EQ(read_cell(1, 1).attribute, text_attribute(3, 2));
}

TEST_F(text_screen_test, locate_keeps_or_sets_cursor_visibility) {
    locate(10, 30, false);
    EXPECT_FALSE(cursor_visible());
    // Without the third argument the visibility stays as the previous call left it, here hidden.
    locate(3, 4);
    EXPECT_FALSE(cursor_visible());
    EXPECT_EQ(cursor_row(), 3);
    EXPECT_EQ(cursor_column(), 4);
    locate(25, 80, true);
    EXPECT_TRUE(cursor_visible());
}

TEST_F(text_screen_test, out_of_range_position_or_colour_is_an_illegal_function_call) {
    // Most calls step just past a limit: rows 1-25, columns 1-80, foregrounds up to 31,
    // backgrounds up to 15 and character codes up to 255.
    const std::function<void()> calls[] = {
        [] { locate(0, 1); },       [] { locate(26, 1); },        [] { locate(1, 81); },
        [] { locate(1, 0, true); }, [] { set_colours(32, 0); },   [] { set_colours(0, 16); },
        [] { set_colours(-2, 0); }, [] { write_character(256); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // Reached only if the call returned normally. Under the headless start a failure
            // report arrives as a program_ended exception, which is what lets the test go on to
            // the next call.
            ADD_FAILURE() << "no failure report";
        } catch (const program_ended& ended) {
            EXPECT_EQ(ended.failure_message, "Illegal function call");
            EXPECT_NE(ended.exit_code, 0);
        }
        // The caught call ended the program, so the next one gets a new start.
        start_headless({});
    }
}

// Each case starts on a screen whose rows carry their letters in column 1, positions the cursor,
// writes, and checks where the cursor is and which letter ended up on rows 1, 24 and 25.
TEST_F(text_screen_test, writes_follow_the_scrolling_rules) {
    struct case_row {
        const char* name;
        int row, column;
        std::function<void()> write;
        // Column 81 is a valid expectation: after a write into column 80 the cursor waits past the
        // edge, and the wrap happens only when another character comes.
        int cursor_row, cursor_column;
        char row_1, row_24, row_25;  // column 1 afterwards
    };
    const std::string eighty(80, '=');
    // On row 24 with eighty + "z", the 80 characters fit and 'z' forces the wrap: rows 1-24 move
    // up, row 1 shows 'B', 'z' lands in column 1 of the new row 24, and row 25 keeps 'Y'. On row
    // 25 the same text wraps onto its own row, so 'z' overwrites the first '=' and nothing moves.
    const case_row cases[] = {
        {"text moves the cursor", 5, 3, [] { write_text("abc"); }, 5, 6, 'A', 'X', 'Y'},
        {"line end goes to the next row", 5, 3, [] { write_line("abc"); }, 6, 1, 'A', 'X', 'Y'},
        {"80 characters stay on their row", 5, 1, [&] { write_text(eighty); }, 5, 81, 'A', 'X',
         'Y'},
        {"the 81st character starts the next row", 5, 1, [&] { write_text(eighty + "z"); }, 6, 2,
         'A', 'X', 'Y'},
        {"a line end after 80 characters moves one row", 5, 1, [&] { write_line(eighty); }, 6, 1,
         'A', 'X', 'Y'},
        {"line end on row 23 does not scroll", 23, 1, [] { write_line_end(); }, 24, 1, 'A', 'X',
         'Y'},
        {"line end on row 24 scrolls rows 1-24", 24, 5, [] { write_line("q"); }, 24, 1, 'B', ' ',
         'Y'},
        {"80 characters on row 24 do not scroll", 24, 1, [&] { write_text(eighty); }, 24, 81, 'A',
         '=', 'Y'},
        {"the next character after row 24's end scrolls", 24, 1, [&] { write_text(eighty + "z"); },
         24, 2, 'B', 'z', 'Y'},
        {"80 characters on row 25 do not scroll", 25, 1, [&] { write_text(eighty); }, 25, 81, 'A',
         'X', '='},
        {"line end on row 25 scrolls nothing", 25, 1, [] { write_line("q"); }, 25, 1, 'A', 'X',
         'q'},
        {"wrap on row 25 stays on row 25", 25, 1, [&] { write_text(eighty + "z"); }, 25, 2, 'A',
         'X', 'z'},
        {"blanks move like characters", 5, 79, [] { write_blanks(3); }, 6, 2, 'A', 'X', 'Y'},
        {"zero blanks write nothing", 5, 7, [] { write_blanks(0); }, 5, 7, 'A', 'X', 'Y'},
    };
    for (const auto& c : cases) {
        start_headless({});
        label_rows();
        locate(c.row, c.column);
        c.write();
        EXPECT_EQ(cursor_row(), c.cursor_row) << c.name;
        EXPECT_EQ(cursor_column(), c.cursor_column) << c.name;
        EXPECT_EQ(static_cast<char>(read_cell(1, 1).code), c.row_1) << c.name;
        EXPECT_EQ(static_cast<char>(read_cell(24, 1).code), c.row_24) << c.name;
        EXPECT_EQ(static_cast<char>(read_cell(25, 1).code), c.row_25) << c.name;
    }
}

TEST_F(text_screen_test, scrolled_in_row_takes_current_colours) {
    set_colours(15, 1);
    locate(24, 1);
    write_line("x");
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    // Column 80 was never written to, so its attribute can only come from the scroll filling the
    // new row.
    EXPECT_EQ(read_cell(24, 80).attribute, text_attribute(15, 1));
    EXPECT_EQ(read_cell(23, 1).code, 'x');
}

TEST_F(text_screen_test, characters_are_stored_as_bytes_with_attributes) {
    set_colours(20, 9);  // blinking red on blue (background 9 shows as 1)
    write_character(178);
    // Byte 0x18 is stored as character 24 and not acted on as a control code; write_teletype is
    // the call that interprets control bytes.
    write_text("\xC9\x18");
    EXPECT_EQ(read_cell(1, 1).code, 178);
    EXPECT_EQ(read_cell(1, 2).code, 0xC9);
    EXPECT_EQ(read_cell(1, 3).code, 24);
    // Foreground 20 gives blink 0x80 plus 4, and background 9 mod 8 gives 0x10, together 0x94.
    EXPECT_EQ(read_cell(1, 1).attribute, 0x94);
}

TEST_F(text_screen_test, numbers_are_written_as_basic_prints_them) {
    struct case_row {
        double value;
        const char* text;
    };
    // Non-negative numbers get a leading blank where the minus would stand, and every number gets
    // a trailing one. The zero before a decimal point is dropped, and 1/3 is cut to seven digits.
    for (const auto& row : {case_row{5, " 5 "},
                            {-12, "-12 "},
                            {0, " 0 "},
                            {0.5, " .5 "},
                            {-2.25, "-2.25 "},
                            {1.0 / 3.0, " .3333333 "},
                            {240, " 240 "},
                            {1e7, " 1E+07 "}}) {
        start_headless({});
        write_number(row.value);
        EXPECT_EQ(row_text(1).substr(0, std::string(row.text).size()), row.text) << row.value;
        // The page is already blank, so comparing text cannot prove that the trailing blank was
        // written; the cursor can. " 5 " must leave it in column 4.
        EXPECT_EQ(cursor_column(), static_cast<int>(std::string(row.text).size()) + 1);
    }
}

TEST_F(text_screen_test, teletype_output_follows_control_bytes) {
    struct case_row {
        const char* name;
        int row, column;
        std::string bytes;
        int cursor_row, cursor_column;
        std::string row_start;  // of the cursor's row afterwards
    };
    // BS moves without erasing: after "abc" the cursor is in column 4, two steps back reach 2, and
    // 'X' replaces 'b'. TAB goes from column 2 to column 9, so 'b' lands there and the cursor ends
    // in 10. Unlike write_text, a byte in column 80 moves the cursor to the next row immediately,
    // never to column 81.
    const case_row cases[] = {
        {"CR returns to column 1", 3, 1, "abc\rX", 3, 2, "Xbc"},
        {"LF keeps the column", 3, 1, "ab\n", 4, 3, "  "},
        {"CR LF starts the next row", 3, 1, "ab\r\ncd", 4, 3, "cd"},
        {"BS steps back", 3, 1, "abc\b\bX", 3, 3, "aXc"},
        {"BS stops at column 1", 3, 1, "\b\bY", 3, 2, "Y"},
        {"BEL is not shown", 3, 1, "a\ab", 3, 3, "ab"},
        {"TAB goes to the next multiple of eight", 3, 1, "a\tb", 3, 10, "a       b"},
        {"column 80 moves on at once", 3, 79, "xy", 4, 1, " "},
        {"LF on row 24 moves to row 25", 24, 1, "\n", 25, 1, "Y"},
    };
    for (const auto& c : cases) {
        start_headless({});
        label_rows();
        for (int row = 1; row <= text_rows; ++row) {  // letters off the rows the bytes go to
            // Row 4's label would otherwise spoil the blank start expected after LF. Row 25 keeps
            // its 'Y', which shows that LF on row 24 moved down without scrolling.
            if (row != 24 && row != 25) {
                locate(row, 1);
                write_character(' ');
            }
        }
        locate(c.row, c.column);
        write_teletype(c.bytes);
        EXPECT_EQ(cursor_row(), c.cursor_row) << c.name;
        EXPECT_EQ(cursor_column(), c.cursor_column) << c.name;
        EXPECT_EQ(row_text(cursor_row()).substr(0, c.row_start.size()), c.row_start) << c.name;
    }
}

TEST_F(text_screen_test, teletype_line_feed_on_row_25_scrolls_the_whole_page) {
    label_rows();
    locate(25, 1);
    // Here row 25 scrolls along with the rest, whereas a write_line there scrolls nothing: "end"
    // moves up to row 24 and a blank row 25 comes in.
    write_teletype("end\r\n");
    EXPECT_EQ(read_cell(1, 1).code, 'B');
    EXPECT_EQ(row_text(24).substr(0, 3), "end");
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_EQ(cursor_row(), 25);
    EXPECT_EQ(cursor_column(), 1);
}

TEST_F(text_screen_test, graphics_mode_sends_text_to_the_graphics_hooks) {
    struct drawn {
        int row, column, code, foreground;
    };
    std::vector<drawn> cells;
    int clears = 0;
    install_graphics_text_hooks({[&](int row, int column, std::uint8_t code, int fg) {
                                     cells.push_back({row, column, code, fg});
                                 },
                                 [&] { ++clears; }});
    set_video_mode(video_mode::graphics);
    set_colours(12, keep_colour);
    // Row 30 is accepted only because graphics mode was set first; in text mode row 26 is already
    // refused.
    locate(30, 79);
    write_text("ab");
    // 'a' and 'b' fill columns 79 and 80, so 'c' wraps to column 1 of the same row 30, and the
    // line end then leaves the cursor there.
    write_line("c");  // the last row never scrolls the picture
    EXPECT_EQ(cursor_row(), 30);
    EXPECT_EQ(cursor_column(), 1);
    clear_screen();
    EXPECT_EQ(clears, 1);
    // An ASSERT, because the lines below index into cells and must not run if fewer were drawn.
    // Three also shows that clear_screen drew no blanks through the character hook.
    ASSERT_EQ(cells.size(), 3U);
    EXPECT_EQ(cells[0].row, 30);
    EXPECT_EQ(cells[0].column, 79);
    EXPECT_EQ(cells[0].code, 'a');
    EXPECT_EQ(cells[0].foreground, 12);
    EXPECT_EQ(cells[2].row, 30);
    EXPECT_EQ(cells[2].column, 1);
    EXPECT_EQ(read_cell(30 - 5, 1).code, ' ');  // the text page is untouched
    // The installed hooks refer to the locals cells and clears, which end with this test, so an
    // empty set takes their place.
    install_graphics_text_hooks({});
}
