// The format menu on the headless screen: the highlight after every key and pointer event,
// the hit boxes, and the ways out (extraction dialog, program end).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "front_end/tests/expected_screen.h"
#include "front_end/tests/key_script.h"
#include "front_end/zoki.h"
#include "platform/testing/headless.h"
#include "platform/text_screen.h"

namespace {

scripted_step pointer(int x, int y, int buttons = 0) {
    return {"", buttons, x, y};
}
// x and y of a text cell as the mouse driver reports them.
scripted_step pointer_on_entry(int entry, int buttons = 0) {
    return pointer(8 * (14 - 1), 8 * (entry + 6 - 1), buttons);
}

struct carte_outcome {
    bool script_used_up = false;
    bool program_ended = false;
    int exit_code = -1;
    zoki_step next = zoki_step::carte;
};

carte_outcome run_carte_with(const std::vector<scripted_step>& script) {
    start_headless(script);
    mouse_reset_done = false;
    selected_format.clear();
    draw_main_screen();
    carte_outcome outcome;
    try {
        outcome.next = run_carte(selected_format);
    } catch (const script_ended&) {
        outcome.script_used_up = true;
    } catch (const program_ended& end) {
        outcome.program_ended = true;
        outcome.exit_code = end.exit_code;
    }
    return outcome;
}

expected_screen main_screen_highlighting(const std::set<int>& entries) {
    expected_screen screen = expected_main_screen();
    for (int entry : entries) paint_expected_entry(screen, entry, true);
    return screen;
}

struct highlight_case {
    const char* name;
    std::vector<scripted_step> events;
    // The highlighted entries after each event, and the selected code after the last.
    std::vector<std::set<int>> highlighted_after;
    const char* selected_after_last;
};

const std::vector<highlight_case> highlight_cases = {
    {"down walks all entries and wraps from Quit to the first",
     {key(down_key), key(down_key), key(down_key), key(down_key), key(down_key), key(down_key),
      key(down_key), key(down_key), key(down_key)},
     {{2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {1}},
     "ddi"},
    {"up on the first entry wraps to Quit",
     {key(up_key), key(up_key), key(down_key)},
     {{9}, {8}, {9}},
     "quit"},
    {"other keys are ignored",
     {key("a"), key(std::string{'\0', 59}), key("\b"), key(" ")},
     {{1}, {1}, {1}, {1}},
     "ddi"},
    {"resting pointer moves the highlight, both shown for one pass",
     {pointer_on_entry(3), pointer_on_entry(3)},
     {{1, 3}, {3}},
     "zip"},
    {"pointer leaving first keeps the old highlight",
     {pointer_on_entry(3), pointer(0, 0), key(down_key), pointer_on_entry(4)},
     {{1, 3}, {1, 3}, {1, 4}, {4}},
     "arj"},
    {"hit box edges: x 71 and 185 and a y between rows select nothing",
     {pointer(71, 64), pointer(185, 64), pointer(100, 65), pointer(100, 0), pointer(72, 64),
      pointer(184, 112)},
     {{1}, {1}, {1}, {1}, {1, 3}, {3, 9}},
     "quit"},
    {"right or both buttons over an entry only move the highlight",
     {pointer_on_entry(5, 2), pointer_on_entry(5, 2), pointer_on_entry(6, 3),
      pointer_on_entry(6, 3)},
     {{1, 5}, {5}, {5, 6}, {6}},
     "rar"},
};

TEST(carte, highlight_after_each_event) {
    for (const highlight_case& c : highlight_cases) {
        SCOPED_TRACE(c.name);
        for (size_t n = 1; n <= c.events.size(); ++n) {
            SCOPED_TRACE("after event " + std::to_string(n));
            std::vector<scripted_step> script(c.events.begin(), c.events.begin() + n);
            carte_outcome outcome = run_carte_with(script);
            ASSERT_TRUE(outcome.script_used_up);
            EXPECT_EQ(differences_from_screen(main_screen_highlighting(c.highlighted_after[n - 1])),
                      "");
        }
        EXPECT_EQ(selected_format, c.selected_after_last);
    }
}

TEST(carte, enter_on_a_format_hands_its_code_to_the_dialog) {
    carte_outcome outcome = run_carte_with({key(down_key), key(down_key), key("\r")});
    EXPECT_EQ(outcome.next, zoki_step::extraction_dialog);
    EXPECT_EQ(selected_format, "zip");
    EXPECT_EQ(differences_from_screen(expected_main_screen()), "");
}

TEST(carte, esc_and_enter_on_quit_clear_the_screen_and_end) {
    const std::vector<std::vector<scripted_step>> endings = {
        {key("\x1b")}, {key(down_key), key("\x1b")}, {key(up_key), key("\r")}};
    for (const auto& script : endings) {
        carte_outcome outcome = run_carte_with(script);
        ASSERT_TRUE(outcome.program_ended);
        EXPECT_EQ(outcome.exit_code, 0);
        expected_screen cleared;
        for (int row = 1; row <= 25; ++row) cleared.fill(row, 1, 80, 7, 8);
        EXPECT_EQ(differences_from_screen(cleared), "");
    }
}

TEST(carte, left_click_on_quit_ends_with_the_menu_left_on_screen) {
    carte_outcome outcome = run_carte_with({pointer_on_entry(9), pointer_on_entry(9, 1)});
    ASSERT_TRUE(outcome.program_ended);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(differences_from_screen(expected_main_screen()), "");
    EXPECT_EQ(current_foreground(), 11);
    EXPECT_EQ(current_background(), 10);
}

TEST(carte, left_click_hands_over_the_current_entry) {
    // Resting first makes the entry current, so the click chooses it.
    carte_outcome rested = run_carte_with({pointer_on_entry(5), pointer_on_entry(5, 1)});
    EXPECT_EQ(rested.next, zoki_step::extraction_dialog);
    EXPECT_EQ(selected_format, "lzh");
    EXPECT_EQ(differences_from_screen(expected_main_screen()), "");

    // A click seen in the pass the pointer arrives hands over the entry that was current.
    carte_outcome sudden = run_carte_with({pointer_on_entry(4, 1)});
    EXPECT_EQ(sudden.next, zoki_step::extraction_dialog);
    EXPECT_EQ(selected_format, "ddi");
    EXPECT_EQ(differences_from_screen(expected_main_screen_with_highlight(1)), "");
    EXPECT_FALSE(cursor_visible());
}

TEST(carte, every_entry_starts_on_the_first_entry) {
    carte_outcome first = run_carte_with({key(down_key), key(down_key), key("\r")});
    ASSERT_EQ(first.next, zoki_step::extraction_dialog);
    try {
        run_carte(selected_format);
        FAIL() << "the menu should poll until the script ends";
    } catch (const script_ended&) {
    }
    EXPECT_EQ(selected_format, "ddi");
    EXPECT_EQ(differences_from_screen(expected_main_screen_with_highlight(1)), "");
    EXPECT_FALSE(cursor_visible());
}

}  // namespace
