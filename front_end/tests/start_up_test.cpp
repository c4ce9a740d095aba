// Start-up on the headless machine: the clean-up command lines for each state an earlier run
// can leave, the splash screen cell by cell, and the wait for a key or a mouse button.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "front_end/tests/expected_screen.h"
#include "front_end/tests/fake_interpreter.h"
#include "front_end/zoki.h"
#include "platform/dos_files.h"
#include "platform/text_screen.h"
#include "test_support/files.h"

namespace {

const std::string work = "C:\\DOS\\KVT$$$.$$$";

std::vector<std::string> start_up_lines(std::vector<std::string> unmapping) {
    std::vector<std::string> lines = {"c:", "subst e: c:\\", "subst>suba"};
    lines.insert(lines.end(), unmapping.begin(), unmapping.end());
    lines.push_back("subst e: /d");
    lines.push_back("deltree -y c:\\dos\\kvt$$$.$$$>nul");
    return lines;
}

struct listing_case {
    const char* name;
    std::map<char, std::string> mapped_before;
    std::vector<std::string> unmapping;
    std::map<char, std::string> mapped_after;
};

const std::vector<listing_case> listing_cases = {
    {"nothing mapped", {}, {}, {}},
    {"A: mapped onto the work directory", {{'A', work}}, {"subst a: /d>nul"}, {}},
    {"B: mapped onto the work directory", {{'B', work}}, {"subst b: /d>nul"}, {}},
    {"A: and B: mapped: only A: is unmapped",
     {{'A', work}, {'B', work}},
     {"subst a: /d>nul"},
     {{'B', work}}},
    {"A: elsewhere and B: mapped: the first line decides",
     {{'A', "C:\\GAMES"}, {'B', work}},
     {},
     {{'A', "C:\\GAMES"}, {'B', work}}},
    {"another drive before E: comes first", {{'D', "C:\\TOOLS"}}, {}, {{'D', "C:\\TOOLS"}}},
    {"the user's own E: does not survive", {{'E', "C:\\GAMES"}}, {}, {}},
};

TEST(start_up, clean_up_lines_for_each_listing) {
    for (const listing_case& c : listing_cases) {
        SCOPED_TRACE(c.name);
        fake_interpreter interpreter;
        interpreter.substitutions = c.mapped_before;
        interpreter.make_work_directory();
        std::filesystem::create_directories(*interpreter.work_directory() / "OLD");
        zoki_run run = run_zoki_headless(interpreter, {});
        ASSERT_TRUE(run.script_used_up) << run.failure_message;
        EXPECT_EQ(interpreter.lines, start_up_lines(c.unmapping));
        EXPECT_EQ(interpreter.substitutions, c.mapped_after);
        EXPECT_FALSE(interpreter.work_directory());
        EXPECT_FALSE(std::filesystem::exists(interpreter.c_drive / "suba"));
        EXPECT_FALSE(std::filesystem::exists(interpreter.c_drive / "SUBA"));
    }
}

// A file of the user's named "suba" in C:\ is kept aside while the listing uses the name and is
// there again, unchanged, afterwards; the listing still decides the unmapping.
TEST(start_up, a_users_own_suba_survives_the_listing) {
    fake_interpreter interpreter;
    interpreter.substitutions = {{'A', work}};
    std::filesystem::create_directories(interpreter.c_drive);
    { std::ofstream(interpreter.c_drive / "SUBA", std::ios::binary) << "my notes\r\n"; }
    zoki_run run = run_zoki_headless(interpreter, {});
    ASSERT_TRUE(run.script_used_up) << run.failure_message;
    EXPECT_EQ(interpreter.lines, start_up_lines({"subst a: /d>nul"}));
    // The only file in C:\ (its name in any case: DOS names know none).
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(interpreter.c_drive), {}), 1);
    const auto only = *std::filesystem::directory_iterator(interpreter.c_drive);
    EXPECT_EQ(only.path().filename().string().size(), 4u);
    EXPECT_EQ(test_support::read_file(only.path()), "my notes\r\n");
}

TEST(start_up, the_listing_is_compared_exactly) {
    const std::vector<std::string> listings = {
        "a: => c:\\dos\\kvt$$$.$$$\r\n", "A:  => C:\\DOS\\KVT$$$.$$$\r\n",
        "A: => C:\\DOS\\KVT$$$.$$$\\\r\n", "A: => C:\\DOS\\KVT$$$\r\n"};
    for (const std::string& listing : listings) {
        SCOPED_TRACE(listing);
        fake_interpreter interpreter;
        interpreter.listing_override = listing;
        zoki_run run = run_zoki_headless(interpreter, {});
        ASSERT_TRUE(run.script_used_up) << run.failure_message;
        EXPECT_EQ(interpreter.lines, start_up_lines({}));
    }
    // Leading blanks are skipped by the item read, so this one matches.
    fake_interpreter interpreter;
    interpreter.listing_override = "  A: => C:\\DOS\\KVT$$$.$$$\r\nE: => C:\\\r\n";
    run_zoki_headless(interpreter, {});
    EXPECT_EQ(interpreter.lines, start_up_lines({"subst a: /d>nul"}));
}

TEST(start_up, an_empty_listing_stops_with_the_failure_report) {
    fake_interpreter interpreter;
    interpreter.e_can_be_substituted = false;
    zoki_run run = run_zoki_headless(interpreter, {{"x"}});
    ASSERT_TRUE(run.program_ended);
    EXPECT_EQ(run.failure_message, "Input past end of file");
    EXPECT_EQ(interpreter.lines.back(), "subst>suba");
}

TEST(start_up, splash_matches_the_picture_and_waits) {
    fake_interpreter interpreter;
    zoki_run run = run_zoki_headless(interpreter, {});
    ASSERT_TRUE(run.script_used_up) << run.failure_message;
    EXPECT_EQ(differences_from_screen(expected_splash_screen()), "");
    EXPECT_FALSE(cursor_visible());

    // With no key and no button the wait goes on.
    run = run_zoki_headless(interpreter, {{""}, {""}, {"", 0, 100, 48}});
    ASSERT_TRUE(run.script_used_up);
    EXPECT_EQ(script_position(), 3u);
    EXPECT_EQ(differences_from_screen(expected_splash_screen()), "");
}

TEST(start_up, any_key_or_button_leaves_the_splash_for_the_menu) {
    const std::vector<scripted_step> leaving = {{"x"},
                                                {"\r"},
                                                {std::string{'\0', 72}},
                                                {std::string{'\0', 59}},
                                                {"", 1, 0, 0},
                                                {"", 2, 0, 0},
                                                {"", 3, 0, 0}};
    for (const scripted_step& step : leaving) {
        SCOPED_TRACE("key " + std::to_string(step.key.size()) + " buttons " +
                     std::to_string(step.buttons));
        fake_interpreter interpreter;
        zoki_run run = run_zoki_headless(interpreter, {step});
        ASSERT_TRUE(run.script_used_up) << run.failure_message;
        EXPECT_EQ(script_position(), 1u);
        EXPECT_EQ(selected_format, "ddi");
        EXPECT_EQ(differences_from_screen(expected_main_screen_with_highlight(1)), "");
    }
}

}  // namespace
