// The painter on the headless machine: the usage request, set-up, strokes, colour keys, Space,
// fills with the right button, both buttons, Esc and the save of "vasb.usr" with its backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "painter/painter.h"
#include "platform/command_runner.h"
#include "platform/graphics_screen.h"
#include "platform/testing/headless_checks.h"
#include "platform/testing/temporary_dos_machine.h"
#include "platform/text_screen.h"
#include "test_support/files.h"

namespace {

const std::string esc = "\x1b";
const std::string enter = "\r";

// Runs the painter until it ends (the exit) or the script is used up (nullopt).
std::optional<program_ended> run_painter(std::string tail = "") {
    set_headless_command_tail(std::move(tail));
    try {
        run_kril();
    } catch (const program_ended& ended) {
        return ended;
    } catch (const script_ended&) {
    }
    return std::nullopt;
}

::testing::AssertionResult text_shows(int row, int column, std::string_view text, int colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto result = cell_shows(row, column + static_cast<int>(i),
                                 static_cast<std::uint8_t>(text[i]), colour);
        if (!result) return result << " ('" << text << "' at " << i << ")";
    }
    return ::testing::AssertionSuccess();
}

// A stand-in for the interpreter that does what the painter relies on: the old picture, if
// any, copied to "vasb.old".
struct recording_runner {
    std::vector<std::string> lines;
    explicit recording_runner(const std::filesystem::path& c_drive) {
        replace_command_runner([this, c_drive](std::string_view line) {
            lines.emplace_back(line);
            std::error_code error;
            if (line == "copy vasb.usr vasb.old>nul" && exists(c_drive / "vasb.usr")) {
                std::filesystem::copy_file(c_drive / "vasb.usr", c_drive / "vasb.old",
                                           std::filesystem::copy_options::overwrite_existing,
                                           error);
            }
        });
    }
    ~recording_runner() { replace_command_runner({}); }
};

}  // namespace

TEST(painter_usage, slash_question_mark_after_blanks_alone_shows_the_usage) {
    struct tail_case {
        std::string tail;
        bool usage;
    };
    for (const auto& row :
         {tail_case{"/?", true}, tail_case{"   /?", true}, tail_case{"/? ", false},
          tail_case{"/?x", false}, tail_case{"\t/?", false}, tail_case{"", false}}) {
        start_headless({{""}});
        const auto ended = run_painter(row.tail);
        if (row.usage) {
            ASSERT_TRUE(ended) << row.tail;
            EXPECT_EQ(ended->exit_code, 0);
            EXPECT_FALSE(graphics_mode_selected());
            std::string first;
            std::string second;
            for (int column = 1; column <= 33; ++column)
                first += static_cast<char>(read_cell(1, column).code);
            for (int column = 1; column <= 18; ++column)
                second += static_cast<char>(read_cell(2, column).code);
            EXPECT_EQ(first, "Draw For VOLMAR V 1.0   Lin Arden");
            EXPECT_EQ(second, "Usage:KRIL <ENTER>");
        } else {
            EXPECT_FALSE(ended) << row.tail;
            EXPECT_TRUE(graphics_mode_selected()) << row.tail;
        }
    }
}

TEST(painter_loop, every_pass_draws_the_frame_texts_swatch_and_readout) {
    start_headless({{"", 0, 120, 45}, {"", 0, 5, 41}, {""}});
    EXPECT_FALSE(run_painter());
    EXPECT_EQ(read_pixel(0, 0), 0);  // pixel row 0 and column 0 keep colour 0
    EXPECT_EQ(read_pixel(0, 300), 0);
    EXPECT_EQ(read_pixel(300, 300), 7);
    EXPECT_EQ(read_pixel(1, 40), 1);  // the painting box
    EXPECT_EQ(read_pixel(240, 230), 1);
    EXPECT_EQ(read_pixel(1, 1), 15);  // swatch outlines
    EXPECT_EQ(read_pixel(22, 22), 0);
    EXPECT_EQ(read_pixel(10, 10), 9);    // swatch in colour 9
    EXPECT_EQ(read_pixel(551, 14), 15);  // readout frame and its shadow
    EXPECT_EQ(read_pixel(550, 33), 0);
    EXPECT_EQ(read_pixel(639, 20), 15);  // the shadow's right side is off the screen
    EXPECT_TRUE(text_shows(1, 20,
                           "KRIL Logo Painter for VOLMAR - Ma\xE1"
                           "e 240 x 191",
                           12));
    EXPECT_TRUE(text_shows(18, 1, "1.2.3.4.5.6.7.8.9.A.B.C.D.E.F to change color.", 12));
    EXPECT_TRUE(text_shows(19, 1, "Space BAR to clear screen", 12));
    EXPECT_TRUE(text_shows(20, 1, "Press ENTER to quit and save,ESC to quit without save", 12));
    // First pass: the set-up read (120, 45); second pass: (5, 41) over it, the rest left behind.
    EXPECT_TRUE(text_shows(2, 70, " 5   41 5 ", 12));
    start_headless({{"", 0, 120, 45}, {""}});
    run_painter();
    EXPECT_TRUE(text_shows(2, 70, " 120   45 ", 12));
}

TEST(painter_loop, the_readout_shows_the_status_read_after_drawing_and_clearing) {
    // The show and hide calls around a stroke, a fill or a clear leave the readout alone.
    for (const auto& step : {scripted_step{"", 1, 130, 60}, scripted_step{"", 2, 130, 60}}) {
        start_headless({{"", 0, 120, 45}, step, {"", 0, 5, 41}});
        EXPECT_FALSE(run_painter());
        EXPECT_TRUE(text_shows(2, 70, " 130   60 ", 12)) << "buttons " << step.buttons;
    }
    start_headless({{"", 0, 120, 45}, {"", 0, 130, 60}, {" ", 0, 5, 41}});
    EXPECT_FALSE(run_painter());
    EXPECT_TRUE(text_shows(2, 70, " 130   60 ", 12)) << "after Space";
}

TEST(painter_loop, the_first_stroke_starts_at_200_200_and_follows_the_pointer) {
    start_headless({{"", 1, 100, 100}, {"", 1, 100, 100}, {"", 1, 100, 60}, {"", 0, 100, 60}});
    EXPECT_FALSE(run_painter());
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {200, 200}, {150, 150}, {100, 100}, {100, 80}, {100, 60}}) {
        EXPECT_EQ(read_pixel(x, y), 9) << x << "," << y;
    }
    EXPECT_EQ(read_pixel(101, 100), 7);
    EXPECT_EQ(previous_x, 100);
    EXPECT_EQ(previous_y, 60);
}

TEST(painter_loop, the_pointer_is_kept_inside_the_limits) {
    start_headless({{"", 0, 0, 0}, {"", 1, 600, 470}, {"", 0, 600, 470}});
    EXPECT_FALSE(run_painter());
    EXPECT_EQ(previous_x, 240);
    EXPECT_EQ(previous_y, 230);
    EXPECT_EQ(read_pixel(240, 230), 9);
    start_headless({{"", 0, 0, 0}, {""}});
    EXPECT_FALSE(run_painter());
    EXPECT_TRUE(text_shows(2, 70, " 1   41 ", 12));
}

TEST(painter_loop, keys_set_the_colour) {
    struct key_case {
        std::string key;
        int colour;
    };
    for (const auto& row :
         {key_case{"1", 1}, key_case{"9", 9}, key_case{"a", 10}, key_case{"c", 12},
          key_case{"f", 15}, key_case{"C", 0}, key_case{"A", 0}, key_case{"0", 0}, key_case{"g", 0},
          key_case{" ", 0}, key_case{std::string{'\0', 72}, 0}, key_case{"", 9}}) {
        start_headless({{""}, {row.key}, {""}});
        EXPECT_FALSE(run_painter());
        EXPECT_EQ(current_colour, row.colour) << "key '" << row.key << "'";
        EXPECT_EQ(read_pixel(3, 3), row.colour) << "key '" << row.key << "'";
        EXPECT_EQ(read_pixel(20, 20), row.colour) << "key '" << row.key << "'";
    }
}

TEST(painter_loop, space_clears_the_screen_and_the_box_outline_and_sets_colour_0) {
    start_headless({{"", 1, 100, 100}, {"", 1, 100, 100}, {" ", 0, 100, 100}, {""}});
    EXPECT_FALSE(run_painter());
    EXPECT_EQ(read_pixel(150, 150), 7);  // the stroke is gone
    EXPECT_EQ(read_pixel(1, 40), 7);     // so is the painting box
    EXPECT_EQ(read_pixel(240, 100), 7);
    EXPECT_EQ(read_pixel(0, 0), 0);
    EXPECT_EQ(current_colour, 0);
    EXPECT_EQ(read_pixel(10, 10), 0);
    EXPECT_EQ(read_pixel(1, 1), 15);  // the next pass drew the frame again
}

TEST(painter_loop, right_button_fills_from_below_the_previous_position) {
    // Colour 1 with the pointer on the bottom limit: the seed (100, 231) lies just below the
    // box outline, so everything outside the box fills and the inside stays.
    start_headless({{""}, {"1", 0, 100, 300}, {"", 2, 100, 300}, {""}});
    EXPECT_FALSE(run_painter());
    EXPECT_EQ(read_pixel(100, 231), 1);
    EXPECT_EQ(read_pixel(0, 0), 1);
    EXPECT_EQ(read_pixel(639, 479), 1);
    EXPECT_EQ(read_pixel(100, 100), 7);
    EXPECT_EQ(read_pixel(239, 229), 7);
    EXPECT_EQ(read_pixel(1, 1), 15);  // frame and texts drawn again by the next pass
}

TEST(painter_loop, right_button_at_the_start_fills_the_whole_screen_with_colour_9) {
    start_headless({{"", 2, 50, 50}, {"", 2, 50, 50}, {""}});
    EXPECT_FALSE(run_painter());
    EXPECT_EQ(read_pixel(100, 100), 9);
    EXPECT_EQ(read_pixel(1, 40), 9);  // the box outline is lost
    EXPECT_EQ(read_pixel(0, 0), 9);
    EXPECT_EQ(read_pixel(400, 300), 9);
    EXPECT_EQ(read_pixel(1, 1), 15);
    EXPECT_TRUE(text_shows(19, 1, "Space BAR to clear screen", 12));
}

TEST(painter_loop, both_buttons_draw_nothing_but_the_position_follows) {
    start_headless({{"", 3, 100, 100}, {"", 3, 100, 100}, {"", 1, 110, 100}, {""}});
    EXPECT_FALSE(run_painter());
    EXPECT_EQ(read_pixel(150, 150), 7);
    EXPECT_EQ(read_pixel(200, 200), 7);
    EXPECT_EQ(read_pixel(100, 100), 9);
    EXPECT_EQ(read_pixel(110, 100), 9);
}

TEST(painter_loop, a_middle_button_held_with_the_left_draws_nothing) {
    // Left and middle (5), middle alone (4), all three (7): no segment, no fill.
    start_headless(
        {{"", 5, 100, 100}, {"", 5, 150, 100}, {"", 4, 150, 150}, {"", 7, 100, 150}, {""}});
    EXPECT_FALSE(run_painter());
    EXPECT_EQ(read_pixel(125, 100), 7);
    EXPECT_EQ(read_pixel(150, 125), 7);
    EXPECT_EQ(read_pixel(125, 150), 7);
}

TEST(painter_loop, esc_gives_colour_0_and_one_more_segment_then_ends_unsaved) {
    temporary_dos_machine machine(
        {{"", 1, 100, 100}, {"", 1, 120, 100}, {esc, 1, 140, 100}, {"", 1, 160, 100}});
    recording_runner runner(machine.c_drive);
    const auto ended = run_painter();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit_code, 0);
    EXPECT_EQ(ended->failure_message, "");
    EXPECT_EQ(script_position(), 3U);
    EXPECT_EQ(read_pixel(160, 150), 9);  // the first segment, from (200, 200)
    EXPECT_EQ(read_pixel(130, 100), 0);  // the last one, in colour 0
    EXPECT_EQ(read_pixel(150, 100), 7);
    EXPECT_EQ(read_pixel(10, 10), 0);
    EXPECT_TRUE(runner.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(machine.c_drive / "vasb.usr"));
}

TEST(painter_loop, esc_waiting_at_set_up_ends_before_the_first_pass) {
    start_headless({{esc}, {""}});
    const auto ended = run_painter();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit_code, 0);
    EXPECT_EQ(read_pixel(1, 1), 7);  // no swatch outline: only background and box
    EXPECT_EQ(read_pixel(1, 40), 1);
    EXPECT_EQ(read_pixel(10, 10), 7);
}

TEST(painter_save, enter_saves_the_box_after_copying_the_old_picture) {
    temporary_dos_machine machine({{""}, {enter}});
    test_support::write_file(machine.c_drive / "vasb.usr", "the previous picture");
    recording_runner runner(machine.c_drive);
    const auto ended = run_painter();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit_code, 0);
    EXPECT_EQ(runner.lines, std::vector<std::string>{"copy vasb.usr vasb.old>nul"});
    EXPECT_EQ(test_support::read_file(machine.c_drive / "vasb.old"), "the previous picture");
    const std::string file = test_support::read_file(machine.c_drive / "vasb.usr");
    ASSERT_EQ(file.size(), 30007U);
    EXPECT_EQ(file.substr(0, 11), std::string("\xFD\x00\x10\x56\x00\x30\x75\xF0\x00\xBF\x00", 11));
    // A blank box: the top row all colour 1 (plane 0 alone), an inner row 1, then 7, then 1.
    EXPECT_EQ(file.substr(11, 30), std::string(30, '\xFF'));
    EXPECT_EQ(file.substr(41, 90), std::string(90, '\0'));
    const std::size_t inner_row = 11 + 120 * 100;
    std::string inside(30, '\xFF');
    inside.front() = '\x7F';
    inside.back() = '\xFE';
    EXPECT_EQ(file.substr(inner_row, 30), std::string(30, '\xFF'));
    EXPECT_EQ(file.substr(inner_row + 30, 30), inside);
    EXPECT_EQ(file.substr(inner_row + 60, 30), inside);
    EXPECT_EQ(file.substr(inner_row + 90, 30), std::string(30, '\0'));
    EXPECT_EQ(file.substr(7 + 22924), std::string(7076, '\0'));
}

TEST(painter_save, a_painted_stroke_is_in_the_saved_box_and_a_second_save_keeps_the_first) {
    std::string first_file;
    {
        temporary_dos_machine machine(
            {{"", 1, 120, 100}, {"c", 1, 120, 100}, {enter, 0, 120, 100}});
        recording_runner runner(machine.c_drive);
        ASSERT_TRUE(run_painter());
        first_file = test_support::read_file(machine.c_drive / "vasb.usr");
        ASSERT_EQ(first_file.size(), 30007U);
        // Pixel (120, 100) is colour 12 (planes 2 and 3): record row 60, bit of x - 1 = 119.
        const std::size_t row = 11 + 120 * 60;
        const auto bit = static_cast<char>(0x80 >> (119 % 8));
        for (const int plane : {0, 1}) EXPECT_EQ(first_file[row + 30 * plane + 14] & bit, 0);
        for (const int plane : {2, 3}) EXPECT_NE(first_file[row + 30 * plane + 14] & bit, 0);

        // A second run over the same machine: the first picture survives as vasb.old.
        start_headless({{""}, {"4", 1, 150, 150}, {enter, 1, 150, 150}});
        ASSERT_TRUE(run_painter());
        EXPECT_EQ(test_support::read_file(machine.c_drive / "vasb.old"), first_file);
        EXPECT_NE(test_support::read_file(machine.c_drive / "vasb.usr"), first_file);
    }
    // The same painting on another machine gives the same file.
    temporary_dos_machine machine({{"", 1, 120, 100}, {"c", 1, 120, 100}, {enter, 0, 120, 100}});
    recording_runner runner(machine.c_drive);
    ASSERT_TRUE(run_painter());
    EXPECT_EQ(test_support::read_file(machine.c_drive / "vasb.usr"), first_file);
}

TEST(painter_save, the_real_interpreter_keeps_the_previous_picture_as_vasb_old) {
    temporary_dos_machine machine({{""}, {enter}});
    test_support::write_file(machine.c_drive / "VASB.USR", "older picture");
    ::unsetenv("COMSPEC");
    const auto ended = run_painter();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->failure_message, "");
    EXPECT_EQ(test_support::read_file(machine.c_drive / "vasb.old"), "older picture");
    EXPECT_EQ(test_support::read_file(machine.c_drive / "VASB.USR").size(), 30007U);
    // The copy's report went to nul: text row 3, where the cursor stood, shows no
    // "File(s) copied", only the background and the top of the box.
    for (int y = 32; y < 48; ++y) {
        for (int x = 2; x < 240; ++x) ASSERT_EQ(read_pixel(x, y), y == 40 ? 1 : 7) << x << "," << y;
    }
}

TEST(painter_save, a_missing_old_picture_does_not_stop_the_save) {
    temporary_dos_machine machine({{""}, {enter}});
    ::unsetenv("COMSPEC");
    const auto ended = run_painter();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(machine.c_drive / "vasb.old"));
    EXPECT_EQ(test_support::read_file(machine.c_drive / "vasb.usr").size(), 30007U);
}
