// Whole cycles of ZOKI on the headless machine: the command lines run for every format on both
// branches, in order, the work directory and drive mapping of the Virtual Disk System, and the
// main screen and menu that come back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "front_end/tests/expected_screen.h"
#include "front_end/tests/fake_interpreter.h"
#include "front_end/tests/key_script.h"
#include "front_end/zoki.h"
#include "platform/text_screen.h"
#include "test_support/files.h"

namespace {

// From the menu on entry 1: moves down to the entry and chooses it.
script choose_entry(int entry) {
    script steps;
    for (int i = 1; i < entry; ++i) steps.push_back({down_key});
    steps.push_back({"\r"});
    return steps;
}

script extract_without_virtual_disk(int entry, const std::string& source,
                                    const std::string& target) {
    return choose_entry(entry) + keys({"\r"}) + typed(source + "\r") + typed(target + "\r");
}

script extract_with_virtual_disk(int entry, const std::string& source, bool drive_b) {
    script drive = drive_b ? keys({std::string{'\0', 77}, "\r"}) : keys({"\r"});
    return choose_entry(entry) + keys({left_key, "\r"}) + typed(source + "\r") + drive;
}

const std::vector<std::string> start_up = {"c:", "subst e: c:\\", "subst>suba", "subst e: /d",
                                           "deltree -y c:\\dos\\kvt$$$.$$$>nul"};

std::vector<std::string> after_start_up(const fake_interpreter& interpreter) {
    EXPECT_GE(interpreter.lines.size(), start_up.size());
    EXPECT_TRUE(std::equal(start_up.begin(), start_up.end(), interpreter.lines.begin()));
    return {interpreter.lines.begin() + static_cast<long>(start_up.size()),
            interpreter.lines.end()};
}

struct format_case {
    int entry;
    const char* no_branch_line;     // source "a:\in.x", target "d:\out"
    const char* virtual_disk_line;  // source "b:\disk.x"
};

const std::vector<format_case> format_cases = {
    {1, "1 a:\\in.x d:\\out /e", "1 b:\\disk.x c:\\dos\\kvt$$$.$$$ /e"},
    {2, "2 a:\\in.x d:\\out /e", "2 b:\\disk.x c:\\dos\\kvt$$$.$$$ /e"},
    {3, "3 -d -$ -e a:\\in.x d:\\out", "3 -d -$ -e b:\\disk.x c:\\dos\\kvt$$$.$$$"},
    {4, "4 x a:\\in.x d:\\out -v -jv -jr", "4 x b:\\disk.x c:\\dos\\kvt$$$.$$$ -v -jv -jr"},
    {5, "5 x a:\\in.x d:\\out", "5 x b:\\disk.x c:\\dos\\kvt$$$.$$$"},
    {6, "6 x a:\\in.x d:\\out", "6 x b:\\disk.x c:\\dos\\kvt$$$.$$$"},
    {7, "7 x /i a:\\in.x d:\\out", "7 x /i b:\\disk.x c:\\dos\\kvt$$$.$$$"},
    {8, "8 a:\\in.x d:\\out", "8 b:\\disk.x c:\\dos\\kvt$$$.$$$"},
};

void temporary_file_on(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// After an extraction: the main screen is back with the menu on its first entry.
void expect_menu_back_on_entry_one(const zoki_run& run) {
    ASSERT_TRUE(run.script_used_up) << run.failure_message;
    EXPECT_EQ(selected_format, "ddi");
    EXPECT_EQ(differences_from_screen(expected_main_screen_with_highlight(1)), "");
}

TEST(extraction, each_format_without_virtual_disk) {
    for (const format_case& c : format_cases) {
        SCOPED_TRACE(c.entry);
        fake_interpreter interpreter;
        zoki_run run = run_zoki_headless(
            interpreter,
            keys({"x"}) + extract_without_virtual_disk(c.entry, "a:\\in.x", "d:\\out"));
        expect_menu_back_on_entry_one(run);
        EXPECT_EQ(after_start_up(interpreter), std::vector<std::string>{c.no_branch_line});
        EXPECT_FALSE(interpreter.work_directory());
        EXPECT_TRUE(interpreter.substitutions.empty());
    }
}

TEST(extraction, each_format_with_virtual_disk_on_drive_a) {
    for (const format_case& c : format_cases) {
        SCOPED_TRACE(c.entry);
        fake_interpreter interpreter;
        zoki_run run = run_zoki_headless(
            interpreter, keys({"x"}) + extract_with_virtual_disk(c.entry, "b:\\disk.x", false));
        expect_menu_back_on_entry_one(run);
        std::vector<std::string> expected = {"cd c:\\dos\\kvt$$$.$$$", "cd>dir",
                                             "subst a: c:\\dos\\kvt$$$.$$$>nul",
                                             c.virtual_disk_line};
        EXPECT_EQ(after_start_up(interpreter), expected);
        ASSERT_TRUE(interpreter.work_directory());
        EXPECT_EQ(interpreter.substitutions.count('A'), 1u);
        // The "dir" made in C:\ is gone again.
        EXPECT_FALSE(std::filesystem::exists(interpreter.c_drive / "dir"));
        EXPECT_FALSE(std::filesystem::exists(interpreter.c_drive / "DIR"));
    }
}

TEST(extraction, a_second_virtual_disk_extraction_maps_nothing_new) {
    fake_interpreter interpreter;
    zoki_run run = run_zoki_headless(
        interpreter, keys({"x"}) + extract_with_virtual_disk(3, "a:\\one.zip", false) +
                         extract_with_virtual_disk(4, "a:\\two.arj", true));
    expect_menu_back_on_entry_one(run);
    std::vector<std::string> expected = {"cd c:\\dos\\kvt$$$.$$$",
                                         "cd>dir",
                                         "subst a: c:\\dos\\kvt$$$.$$$>nul",
                                         "3 -d -$ -e a:\\one.zip c:\\dos\\kvt$$$.$$$",
                                         "cd c:\\dos\\kvt$$$.$$$>nul",
                                         "cd>dir",
                                         "4 x a:\\two.arj c:\\dos\\kvt$$$.$$$ -v -jv -jr"};
    EXPECT_EQ(after_start_up(interpreter), expected);
    EXPECT_EQ(interpreter.substitutions.count('A'), 1u);
    EXPECT_EQ(interpreter.substitutions.count('B'), 0u);
    // The second "dir" was made in the work directory and is gone from there too.
    ASSERT_TRUE(interpreter.work_directory());
    EXPECT_TRUE(std::filesystem::is_empty(*interpreter.work_directory()));
}

TEST(extraction, virtual_disk_then_no_asks_for_a_target_and_returns_to_the_root) {
    fake_interpreter interpreter;
    zoki_run run = run_zoki_headless(
        interpreter, keys({"x"}) + extract_with_virtual_disk(1, "a:\\d.ddi", false) +
                         extract_without_virtual_disk(3, "z.zip", "out"));
    expect_menu_back_on_entry_one(run);
    std::vector<std::string> lines = after_start_up(interpreter);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "3 -d -$ -e z.zip out");
}

TEST(extraction, two_cycles_in_one_run_start_with_empty_fields) {
    fake_interpreter interpreter;
    zoki_run run = run_zoki_headless(
        interpreter, keys({"x"}) + extract_without_virtual_disk(5, "one.lzh", "t1") +
                         extract_without_virtual_disk(6, "two.rar", "t2"));
    expect_menu_back_on_entry_one(run);
    std::vector<std::string> expected = {"5 x one.lzh t1", "6 x two.rar t2"};
    EXPECT_EQ(after_start_up(interpreter), expected);
}

TEST(extraction, escape_from_the_drive_choice_asks_for_the_source_again) {
    fake_interpreter interpreter;
    zoki_run run =
        run_zoki_headless(interpreter, keys({"x"}) + choose_entry(2) + keys({left_key, "\r"}) +
                                           typed("first\r\x1bsecond\r\r"));
    expect_menu_back_on_entry_one(run);
    std::vector<std::string> expected = {"cd c:\\dos\\kvt$$$.$$$", "cd>dir",
                                         "subst a: c:\\dos\\kvt$$$.$$$>nul",
                                         "2 second c:\\dos\\kvt$$$.$$$ /e"};
    EXPECT_EQ(after_start_up(interpreter), expected);
}

TEST(extraction, mouse_choices_lead_to_the_same_lines) {
    fake_interpreter interpreter;
    auto cell = [](int row, int column, int buttons) {
        return scripted_step{"", buttons, 8 * (column - 1), 8 * (row - 1)};
    };
    // Rest on ZIP, click it; click Yes; type the source; click B:.
    script steps = keys({"x"}) + script{cell(9, 12, 0), cell(9, 12, 1), cell(8, 50, 1)} +
                   typed("s.zip\r") + script{cell(10, 57, 1)};
    zoki_run run = run_zoki_headless(interpreter, steps);
    expect_menu_back_on_entry_one(run);
    std::vector<std::string> expected = {"cd c:\\dos\\kvt$$$.$$$>nul", "cd>dir",
                                         "subst b: c:\\dos\\kvt$$$.$$$>nul",
                                         "3 -d -$ -e s.zip c:\\dos\\kvt$$$.$$$"};
    EXPECT_EQ(after_start_up(interpreter), expected);
    EXPECT_EQ(interpreter.substitutions.count('B'), 1u);
}

TEST(extraction, a_file_named_dir_that_zoki_did_not_make_stays) {
    // Unpacked onto C:\ on the No branch, and already there before.
    fake_interpreter interpreter;
    temporary_file_on(interpreter.c_drive / "DIR", "the user's own\r\n");
    interpreter.extractor_writes = "c:\\unpacked";
    zoki_run run = run_zoki_headless(
        interpreter, keys({"x"}) + extract_without_virtual_disk(3, "a.zip", "c:\\"));
    expect_menu_back_on_entry_one(run);
    EXPECT_TRUE(std::filesystem::exists(interpreter.c_drive / "DIR"));

    // Unpacked into the work directory while it is the current directory.
    fake_interpreter second;
    second.extractor_writes = "c:\\dos\\kvt$$$.$$$\\dir";
    run = run_zoki_headless(second, keys({"x"}) + extract_with_virtual_disk(3, "a.zip", false) +
                                        extract_with_virtual_disk(3, "b.zip", false));
    expect_menu_back_on_entry_one(run);
    ASSERT_TRUE(second.work_directory());
    EXPECT_TRUE(std::filesystem::exists(*second.work_directory() / "dir"));
    EXPECT_FALSE(std::filesystem::exists(second.c_drive / "dir"));
}

// The set-up's "cd>dir" runs in C:\ on the first Virtual Disk extraction of a run: a file of the
// user's named "dir" there is kept aside meanwhile and comes back unchanged.
TEST(extraction, a_users_own_dir_is_not_overwritten_by_the_set_up) {
    fake_interpreter interpreter;
    temporary_file_on(interpreter.c_drive / "DIR", "the user's own\r\n");
    zoki_run run =
        run_zoki_headless(interpreter, keys({"x"}) + extract_with_virtual_disk(3, "a.zip", false));
    expect_menu_back_on_entry_one(run);
    // The only file in C:\ (its name in any case: DOS names know none).
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(interpreter.c_drive), {}), 1);
    const auto only = *std::filesystem::directory_iterator(interpreter.c_drive);
    EXPECT_EQ(only.path().filename().string().size(), 3u);
    EXPECT_EQ(test_support::read_file(only.path()), "the user's own\r\n");
    EXPECT_EQ(after_start_up(interpreter),
              (std::vector<std::string>{"cd c:\\dos\\kvt$$$.$$$", "cd>dir",
                                        "subst a: c:\\dos\\kvt$$$.$$$>nul",
                                        "3 -d -$ -e a.zip c:\\dos\\kvt$$$.$$$"}));
}

}  // namespace
