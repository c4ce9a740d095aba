// The extraction dialog on the headless screen: the Virtual Disk question's states and ways
// out, and the source and target fields with the ways back between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_end/tests/expected_screen.h"
#include "front_end/tests/key_script.h"
#include "front_end/zoki.h"
#include "platform/testing/headless.h"
#include "platform/text_screen.h"

namespace {

// Where a run of the dialog's steps stopped: the step whose polling used up the script, or
// the step outside the dialog that it handed over to.
struct dialog_run {
    bool script_used_up = false;
    zoki_step stopped_in = zoki_step::extraction_dialog;
    std::vector<zoki_step> steps;  // every step entered, in order
};

dialog_run run_dialog(const std::vector<scripted_step>& script, const char* selected = "zip") {
    start_headless(script);
    draw_main_screen();
    selected_format = selected;
    virtual_disk_answer = "left over";
    source_path = "left over";
    target_path = "left over";
    dialog_run run;
    zoki_step step = zoki_step::extraction_dialog;
    try {
        for (;;) {
            run.stopped_in = step;
            run.steps.push_back(step);
            if (step == zoki_step::extraction_dialog) {
                step = run_extraction_dialog(selected_format);
            } else if (step == zoki_step::source_field) {
                step = run_source_field();
            } else if (step == zoki_step::target_field) {
                step = run_target_field();
            } else {
                return run;
            }
        }
    } catch (const script_ended&) {
        run.script_used_up = true;
    }
    return run;
}

// The main screen with the path panel blank and the question asked.
expected_screen expected_question(bool yes_highlighted) {
    expected_screen screen = expected_main_screen();
    for (int row = 6; row <= 17; ++row) screen.fill(row, 34, 72, 15, 1);
    screen.text(6, 36, "Virtual Disk System (HD) ...", 14, 1);
    screen.text(8, 47, "( Yes OR No )", 14, 1);
    screen.text(8, 49, "Yes", yes_highlighted ? 11 : 14, yes_highlighted ? 4 : 1);
    screen.text(8, 56, "No", yes_highlighted ? 14 : 11, yes_highlighted ? 1 : 4);
    return screen;
}

expected_screen expected_blank_panel() {
    expected_screen screen = expected_main_screen();
    for (int row = 6; row <= 17; ++row) screen.fill(row, 34, 72, 15, 1);
    return screen;
}

// The blank panel with the source label and field (and optionally the target's) on it.
expected_screen expected_fields(const std::string& source, bool target_shown,
                                const std::string& target = "") {
    expected_screen screen = expected_blank_panel();
    screen.text(6, 35, "Source Path:", 15, 1);
    screen.fill(6, 47, 71, 15, 0);
    screen.text(6, 47, source, 15, 0);
    if (target_shown) {
        screen.text(8, 35, "Target Path:", 15, 1);
        screen.fill(8, 47, 71, 15, 0);
        screen.text(8, 47, target, 15, 0);
    }
    return screen;
}

struct question_case {
    const char* name;
    std::vector<scripted_step> events;
    bool yes_highlighted;
};

const std::vector<question_case> question_cases = {
    {"starts on No", {}, false},
    {"right toggles to Yes", {key(right_key)}, true},
    {"left toggles to Yes", {key(left_key)}, true},
    {"two toggles give No back", {key(left_key), key(right_key)}, false},
    {"resting on Yes highlights it", {pointer_on_cell(8, 49)}, true},
    {"resting on the last cell of Yes", {pointer_on_cell(8, 51)}, true},
    {"the blank before Yes is no word", {pointer_on_cell(8, 48)}, false},
    {"resting on No after Yes", {key(right_key), pointer_on_cell(8, 57)}, false},
    {"the blank after No is no word", {key(right_key), pointer_on_cell(8, 58)}, true},
    {"another row is no word", {pointer_on_cell(9, 50)}, false},
    {"both buttons on Yes only highlight it", {pointer_on_cell(8, 50, 3)}, true},
    {"other keys change nothing", {key("y"), key(up_key), key(" ")}, false},
};

TEST(extraction_dialog, question_states) {
    for (const question_case& c : question_cases) {
        SCOPED_TRACE(c.name);
        dialog_run run = run_dialog(c.events);
        ASSERT_TRUE(run.script_used_up);
        EXPECT_EQ(run.stopped_in, zoki_step::extraction_dialog);
        EXPECT_EQ(differences_from_screen(expected_question(c.yes_highlighted)), "");
        EXPECT_FALSE(cursor_visible());
    }
}

struct answer_case {
    const char* name;
    std::vector<scripted_step> events;
    const char* answer;
};

const std::vector<answer_case> answer_cases = {
    {"enter keeps No", {key("\r")}, ""},
    {"enter on Yes", {key(right_key), key("\r")}, "cc"},
    {"resting on Yes then enter", {pointer_on_cell(8, 50), key("\r")}, "cc"},
    {"left click on Yes", {pointer_on_cell(8, 50, 1)}, "cc"},
    {"left click on No after Yes", {key(right_key), pointer_on_cell(8, 56, 1)}, ""},
};

TEST(extraction_dialog, answer_opens_the_source_field) {
    for (const answer_case& c : answer_cases) {
        SCOPED_TRACE(c.name);
        dialog_run run = run_dialog(c.events);
        ASSERT_TRUE(run.script_used_up);
        EXPECT_EQ(run.stopped_in, zoki_step::source_field);
        EXPECT_EQ(virtual_disk_answer, c.answer);
        EXPECT_EQ(source_path, "");
        EXPECT_EQ(target_path, "");
        EXPECT_EQ(selected_format, "zip");
        EXPECT_EQ(differences_from_screen(expected_fields("", false)), "");
        EXPECT_EQ(cursor_row(), 6);
        EXPECT_EQ(cursor_column(), 47);
        EXPECT_TRUE(cursor_visible());
    }
}

TEST(extraction_dialog, esc_or_right_button_go_back_to_the_menu) {
    const std::vector<std::vector<scripted_step>> cancels = {
        {key("\x1b")},
        {key(right_key), key("\x1b")},
        {pointer_on_cell(1, 1, 2)},
        {pointer_on_cell(8, 50, 2)},
    };
    for (const auto& events : cancels) {
        dialog_run run = run_dialog(events);
        ASSERT_FALSE(run.script_used_up);
        EXPECT_EQ(run.stopped_in, zoki_step::carte);
        EXPECT_EQ(differences_from_screen(expected_main_screen()), "");
    }
}

TEST(extraction_dialog, esc_in_source_field_asks_again_with_no_highlighted) {
    dialog_run run = run_dialog(script{key(right_key), key("\r")} + typed("ab\x1b"));
    ASSERT_TRUE(run.script_used_up);
    std::vector<zoki_step> expected = {zoki_step::extraction_dialog, zoki_step::source_field,
                                       zoki_step::extraction_dialog};
    EXPECT_EQ(run.steps, expected);
    EXPECT_EQ(source_path, "");
    EXPECT_EQ(differences_from_screen(expected_question(false)), "");
}

TEST(extraction_dialog, source_enter_leads_by_the_answer) {
    dialog_run no = run_dialog(script{key("\r")} + typed("a:\\x.zip\r"));
    ASSERT_TRUE(no.script_used_up);
    EXPECT_EQ(no.stopped_in, zoki_step::target_field);
    EXPECT_EQ(source_path, "a:\\x.zip");
    EXPECT_EQ(target_path, "");
    EXPECT_EQ(differences_from_screen(expected_fields("a:\\x.zip", true)), "");
    EXPECT_EQ(cursor_row(), 8);
    EXPECT_EQ(cursor_column(), 47);

    dialog_run yes = run_dialog(script{key(left_key), key("\r")} + typed("b:\\disk.img\r"));
    ASSERT_FALSE(yes.script_used_up);
    EXPECT_EQ(yes.stopped_in, zoki_step::drive_choice);
    EXPECT_EQ(source_path, "b:\\disk.img");
    EXPECT_EQ(virtual_disk_answer, "cc");
}

TEST(extraction_dialog, a_no_after_a_yes_asks_for_the_target) {
    dialog_run run = run_dialog(script{key(left_key), key("\r")} + typed("s\x1b") +
                                script{key("\r")} + typed("t\r"));
    ASSERT_TRUE(run.script_used_up);
    EXPECT_EQ(run.stopped_in, zoki_step::target_field);
    EXPECT_EQ(virtual_disk_answer, "");
}

// The question answered No and source "a:\src" and target "c:\t" typed.
const script to_target_field = script{key("\r")} + typed("a:\\src\rc:\\t");

TEST(extraction_dialog, target_field_goes_back_to_an_empty_source_field) {
    const std::vector<std::vector<scripted_step>> ways_back = {
        {key("\x1b")},
        {key(up_key)},
        {pointer_on_cell(6, 47, 1)},
        {pointer_on_cell(6, 71, 1)},
    };
    for (const auto& way : ways_back) {
        dialog_run run = run_dialog(to_target_field + way);
        ASSERT_TRUE(run.script_used_up);
        EXPECT_EQ(run.stopped_in, zoki_step::source_field);
        EXPECT_EQ(run.steps.size(), 4u);
        EXPECT_EQ(source_path, "");
        EXPECT_EQ(target_path, "");
        EXPECT_EQ(differences_from_screen(expected_fields("", false)), "");
        EXPECT_EQ(cursor_row(), 6);
        EXPECT_EQ(cursor_column(), 47);
    }
}

TEST(extraction_dialog, clicks_off_the_source_field_do_nothing) {
    const std::vector<std::vector<scripted_step>> misses = {
        {pointer_on_cell(6, 46, 1)},  // the label's last cell
        {pointer_on_cell(6, 35, 1)}, {pointer_on_cell(6, 72, 1)},
        {pointer_on_cell(6, 50, 2)},  // right button
        {pointer_on_cell(6, 50, 3)},
    };
    for (const auto& miss : misses) {
        dialog_run run = run_dialog(to_target_field + miss);
        ASSERT_TRUE(run.script_used_up);
        EXPECT_EQ(run.stopped_in, zoki_step::target_field);
        EXPECT_EQ(source_path, "a:\\src");
        EXPECT_EQ(target_path, "c:\\t");
    }
}

TEST(extraction_dialog, target_enter_hands_both_paths_to_the_extraction) {
    dialog_run run = run_dialog(to_target_field + typed("\r"), "lzh");
    ASSERT_FALSE(run.script_used_up);
    EXPECT_EQ(run.stopped_in, zoki_step::extraction);
    EXPECT_EQ(source_path, "a:\\src");
    EXPECT_EQ(target_path, "c:\\t");
    EXPECT_EQ(selected_format, "lzh");
    EXPECT_EQ(differences_from_screen(expected_main_screen()), "");
    EXPECT_EQ(current_foreground(), 15);
    EXPECT_EQ(current_background(), 0);
    EXPECT_FALSE(cursor_visible());
}

}  // namespace
