// The path entry field on the headless screen: typing, the full field, Backspace, arrows and
// the refused keys, checked on the text, the cursor and the cells of the field's row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_end/tests/expected_screen.h"
#include "front_end/tests/key_script.h"
#include "front_end/zoki.h"
#include "platform/testing/headless.h"
#include "platform/text_screen.h"

namespace {

std::vector<scripted_step> extended(int scan) {
    return {{std::string{'\0', char(scan)}}};
}

const std::string twenty_four = "c:\\archives\\disk0001.zip";

struct field_run {
    std::string text;
    std::vector<std::string> keys_handed_back;
};

// Opens the target field on a freshly drawn panel and runs edit passes until the script ends.
field_run run_field(const std::vector<scripted_step>& script) {
    start_headless(script);
    draw_main_screen();
    blank_path_panel();
    field_run run;
    run.text = "left over";
    open_path_field(target_field_row, "Target Path:", run.text);
    try {
        for (;;) run.keys_handed_back.push_back(edit_path_pass(target_field_row, run.text));
    } catch (const script_ended&) {
    }
    return run;
}

// Row 8 of the panel with the label and a field holding the given text.
void expect_field_row_shows(const std::string& text) {
    for (int column = 35; column <= 74; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        text_cell cell = read_cell(target_field_row, column);
        std::uint8_t code = ' ';
        std::uint8_t attribute = shown_attribute(15, 0);
        if (column <= 46) {
            code = static_cast<std::uint8_t>(std::string("Target Path:")[column - 35]);
            attribute = shown_attribute(15, 1);
        } else if (column - 47 < static_cast<int>(text.size())) {
            code = static_cast<std::uint8_t>(text[column - 47]);
        } else if (column == 72) {
            attribute = shown_attribute(15, 1);
        } else if (column >= 73) {
            attribute = shown_attribute(0, 0);
        }
        EXPECT_EQ(cell.code, code);
        EXPECT_EQ(cell.attribute, attribute);
    }
}

struct edit_case {
    const char* name;
    std::vector<scripted_step> keys;
    std::string text;
};

const std::vector<edit_case> edit_cases = {
    {"typed exactly, case and DOS path characters kept", typed("A:\\Disk_1~$.ZiP"),
     "A:\\Disk_1~$.ZiP"},
    {"other legal path characters", typed("!#%&'()-@^`{}"), "!#%&'()-@^`{}"},
    {"a code page 437 letter is a path character", typed("d\x82j\x85"), "d\x82j\x85"},
    {"24 characters fill the field", typed(twenty_four), twenty_four},
    {"a 25th character is refused", typed(twenty_four + "x"), twenty_four},
    {"backspace on an empty field", typed("\b\b"), ""},
    {"backspace removes the last character", typed("abc\b"), "ab"},
    {"backspace on a full field removes exactly one", typed(twenty_four + "\b"),
     twenty_four.substr(0, 23)},
    {"typing goes on after backspace", typed(twenty_four + "\b\bq"),
     twenty_four.substr(0, 22) + "q"},
    {"arrows change nothing on an empty field",
     extended(72) + extended(80) + extended(75) + extended(77), ""},
    {"arrows change nothing on a half full field",
     typed("ab") + extended(75) + extended(77) + typed("c"), "abc"},
    {"arrows change nothing on a full field",
     typed(twenty_four) + extended(72) + extended(80) + extended(75) + extended(77), twenty_four},
    {"blanks and command-line characters are refused", typed("a b<c>d|e\"f"), "abcdef"},
    {"control characters are refused", typed(std::string("a\tb\x01\x1a\x7f") + "c"), "abc"},
    {"extended keys other than arrows are refused",
     typed("a") + extended(59) + extended(71) + extended(83) + extended(79) + typed("b"), "ab"},
    {"enter and esc are not part of the text", typed("ab\r\x1b"), "ab"},
};

TEST(path_field, edits) {
    for (const edit_case& c : edit_cases) {
        SCOPED_TRACE(c.name);
        field_run run = run_field(c.keys);
        EXPECT_EQ(run.text, c.text);
        EXPECT_EQ(cursor_row(), target_field_row);
        EXPECT_EQ(cursor_column(), 47 + static_cast<int>(c.text.size()));
        EXPECT_TRUE(cursor_visible());
        expect_field_row_shows(c.text);
    }
}

TEST(path_field, hands_back_each_key_it_read) {
    field_run run = run_field(typed("a") + std::vector<scripted_step>{{""}} + typed("\r") +
                              extended(72) + typed("\x1b"));
    std::vector<std::string> expected = {"a", "", "\r", std::string{'\0', 72}, "\x1b"};
    EXPECT_EQ(run.keys_handed_back, expected);
}

TEST(path_field, opening_blanks_the_field_and_writes_the_label) {
    start_headless({});
    draw_main_screen();
    blank_path_panel();
    std::string text;
    open_path_field(source_field_row, "Source Path:", text);
    for (int column = 35; column <= 72; ++column) {
        text_cell cell = read_cell(source_field_row, column);
        if (column <= 46) {
            EXPECT_EQ(cell.code, std::string("Source Path:")[column - 35]);
            EXPECT_EQ(cell.attribute, shown_attribute(15, 1));
        } else {
            EXPECT_EQ(cell.code, ' ');
            EXPECT_EQ(cell.attribute, shown_attribute(15, column == 72 ? 1 : 0));
        }
    }
}

}  // namespace
