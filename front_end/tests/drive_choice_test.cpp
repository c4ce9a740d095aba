// The drive choice of the Virtual Disk System on the headless screen: the highlight after keys
// and pointer, and Esc back to an empty source field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_end/tests/expected_screen.h"
#include "front_end/tests/key_script.h"
#include "front_end/zoki.h"
#include "platform/testing/headless.h"
#include "platform/text_screen.h"

namespace {

// The dialog answered Yes and the source path typed, as the drive choice finds the panel.
void prepare_panel() {
    draw_main_screen();
    blank_path_panel();
    open_path_field(source_field_row, "Source Path:", source_path);
    locate(source_field_row, 47);
    set_colours(15, 0);
    write_text("a:\\disk.ddi");
    source_path = "a:\\disk.ddi";
    virtual_disk_answer = "cc";
}

expected_screen expected_drive_choice(bool a_highlighted) {
    expected_screen screen = expected_main_screen();
    for (int row = 6; row <= 17; ++row) screen.fill(row, 34, 72, 15, 1);
    screen.text(6, 35, "Source Path:", 15, 1);
    screen.fill(6, 47, 71, 15, 0);
    screen.text(6, 47, "a:\\disk.ddi", 15, 0);
    screen.text(8, 37, "Select Drive ...", 14, 1);
    screen.text(10, 48, "( A: OR B: )", 14, 1);
    screen.text(10, 50, "A:", a_highlighted ? 11 : 14, a_highlighted ? 4 : 1);
    screen.text(10, 56, "B:", a_highlighted ? 14 : 11, a_highlighted ? 1 : 4);
    return screen;
}

struct drive_case {
    const char* name;
    std::vector<scripted_step> events;
    bool a_highlighted;
};

const std::vector<drive_case> drive_cases = {
    {"starts on A:", {}, true},
    {"right moves to B:", {key(right_key)}, false},
    {"left moves to B:", {key(left_key)}, false},
    {"two moves give A: back", {key(right_key), key(left_key)}, true},
    {"resting on B:", {pointer_on_cell(10, 56)}, false},
    {"resting on the second cell of B:", {pointer_on_cell(10, 57)}, false},
    {"resting on A: after B:", {key(right_key), pointer_on_cell(10, 51)}, true},
    {"the cells beside the words are no word",
     {pointer_on_cell(10, 49), pointer_on_cell(10, 52), pointer_on_cell(10, 55),
      pointer_on_cell(10, 58), pointer_on_cell(9, 56)},
     true},
    {"the right button means nothing", {pointer_on_cell(10, 56, 2), key(left_key)}, true},
    {"both buttons on B: only highlight it", {pointer_on_cell(10, 56, 3)}, false},
    {"other keys change nothing", {key("b"), key(std::string{'\0', 72})}, true},
};

TEST(drive_choice, highlight_after_keys_and_pointer) {
    for (const drive_case& c : drive_cases) {
        SCOPED_TRACE(c.name);
        start_headless(c.events);
        prepare_panel();
        EXPECT_THROW(run_drive_choice(), script_ended);
        EXPECT_EQ(differences_from_screen(expected_drive_choice(c.a_highlighted)), "");
        EXPECT_FALSE(cursor_visible());
    }
}

TEST(drive_choice, esc_goes_back_to_an_empty_source_field) {
    start_headless({key(right_key), key("\x1b")});
    prepare_panel();
    EXPECT_EQ(run_drive_choice(), zoki_step::source_field);
    EXPECT_EQ(source_path, "");
    EXPECT_EQ(virtual_disk_answer, "cc");
    expected_screen screen = expected_main_screen();
    for (int row = 6; row <= 17; ++row) screen.fill(row, 34, 72, 15, 1);
    screen.text(6, 35, "Source Path:", 15, 1);
    screen.fill(6, 47, 71, 15, 0);
    EXPECT_EQ(differences_from_screen(screen), "");
}

}  // namespace
