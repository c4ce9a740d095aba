// Line input in a headless run: GB2312 prompts shown as UTF-8, typed UTF-8 lines handed over as
// GB2312 with a 0x00 for each character GB2312 cannot hold, and input that runs out.
#include "platform/line_input.h"

#include <gtest/gtest.h>

#include "platform/testing/headless.h"

TEST(line_input, shows_gb2312_as_utf8_and_echoes_the_typed_line) {
    start_headless({});
    set_headless_console_lines({"显示汉字"});
    write_console_text("\xC9\xAB\xB2\xCA? ");
    EXPECT_EQ(input_console_line(), "\xCF\xD4\xCA\xBE\xBA\xBA\xD7\xD6");
    EXPECT_EQ(headless_console_output(), "色彩? 显示汉字\n");
}

TEST(line_input, marks_each_character_gb2312_cannot_hold) {
    struct case_row {
        std::string typed;
        std::string gb2312;
    };
    for (const auto& row : {
             case_row{"", ""},
             {"plain, \"ascii\"", "plain, \"ascii\""},
             {"a€b", std::string("a\0b", 3)},
             {"€€", std::string("\0\0", 2)},
             {"汉😀字", std::string("\xBA\xBA\0\xD7\xD6", 5)},
             {"x\xFFy", std::string("x\0y", 3)},    // a byte that is not UTF-8
             {"x\xE6\xB1", std::string("x\0", 2)},  // a character cut off at the end
         }) {
        start_headless({});
        set_headless_console_lines({row.typed});
        EXPECT_EQ(input_console_line(), row.gb2312) << row.typed;
    }
}

TEST(line_input, a_text_without_a_character_still_shows_the_rest) {
    start_headless({});
    set_headless_console_lines({});
    write_console_text("a\x80z");
    EXPECT_EQ(headless_console_output(), "a\uFFFDz");
}

TEST(line_input, input_that_has_ended_stops_the_program) {
    for (bool lines_given : {true, false}) {
        start_headless({});
        if (lines_given) set_headless_console_lines({"only"});
        if (lines_given) input_console_line();
        try {
            input_console_line();
            ADD_FAILURE() << "the read went on past the end";
        } catch (const program_ended& ended) {
            EXPECT_EQ(ended.failure_message, "Input past end of file");
        }
    }
}

TEST(line_input, a_new_headless_run_forgets_the_lines_of_the_last) {
    start_headless({});
    set_headless_console_lines({"left over"});
    start_headless({});
    EXPECT_THROW(input_console_line(), program_ended);
    EXPECT_EQ(headless_console_output(), "");
}
