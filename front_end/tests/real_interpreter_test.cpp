// ZOKI on the headless screen over the real interpreter "dos" and the real extractor "3": the
// start-up clean-up against a real substitution table, and a typical Virtual Disk request that
// unpacks a test archive into the work directory.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "front_end/tests/expected_screen.h"
#include "front_end/tests/fake_interpreter.h"
#include "front_end/tests/key_script.h"
#include "front_end/zoki.h"
#include "platform/command_runner.h"
#include "platform/dos_files.h"
#include "test_support/files.h"

namespace {

namespace fs = std::filesystem;

// The substitution listing as the real subst gives it, one entry per line.
std::vector<std::string> substitution_listing(const fake_interpreter& folders) {
    run_command_line("subst>listing");
    std::istringstream listing(
        test_support::read_file(*test_support::find_in_any_case(folders.c_drive, "listing")));
    delete_file("listing");
    std::vector<std::string> lines;
    for (std::string line; std::getline(listing, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool tools_missing(std::string& why) {
    for (const char* tool : {"/bin/dos", "/libexec/zokisuite/3"}) {
        if (!fs::exists(std::string(ZOKI_BUILD_DIRECTORY) + tool)) {
            why = std::string(tool) + " is not built";
            return true;
        }
    }
    return false;
}

// The real interpreter in place of the test's stand-in, on the stand-in's temporary machine.
struct real_machine {
    fake_interpreter folders;
    real_machine() { replace_command_runner({}); }
};

TEST(real_interpreter, start_up_removes_the_mapping_and_the_work_directory) {
    std::string why;
    if (tools_missing(why)) GTEST_SKIP() << why;
    real_machine machine;
    machine.folders.start({});
    run_command_line("md c:\\dos\\kvt$$$.$$$");
    run_command_line("subst a: c:\\dos\\kvt$$$.$$$");
    ASSERT_EQ(substitution_listing(machine.folders),
              std::vector<std::string>{"A: => C:\\DOS\\KVT$$$.$$$"});

    zoki_run run = run_zoki_headless(machine.folders, {{"x"}});
    ASSERT_TRUE(run.script_used_up) << run.failure_message << screen_text();
    EXPECT_EQ(differences_from_screen(expected_main_screen_with_highlight(1)), "");
    EXPECT_EQ(substitution_listing(machine.folders), std::vector<std::string>{});
    EXPECT_FALSE(machine.folders.work_directory());
    EXPECT_FALSE(file_exists("suba"));
}

TEST(real_interpreter, typical_virtual_disk_request_unpacks_a_zip) {
    std::string why;
    if (tools_missing(why)) GTEST_SKIP() << why;
    fs::path fixtures = ZOKI_FIXTURE_DIRECTORY;
    if (!fs::exists(fixtures / "zip" / "Zip.deflate.zip")) {
        GTEST_SKIP() << "the test archives are not at " << fixtures;
    }
    real_machine machine;
    // A DOS name for the archive: its own name has a second dot.
    fs::copy_file(fixtures / "zip" / "Zip.deflate.zip", machine.folders.c_drive / "deflate.zip");
    const std::string down{'\0', 80};
    const std::string left{'\0', 75};
    // The first request maps A:; the second, choosing B:, finds the work directory made and
    // unpacks again into it with no new mapping.
    script request = script{{down}, {down}, {"\r"}, {left}, {"\r"}} + typed("c:\\deflate.zip\r");
    script steps = script{{"x"}} + request + script{{"\r"}} + request +
                   script{{std::string{'\0', 77}}, {"\r"}};
    zoki_run run = run_zoki_headless(machine.folders, steps);
    ASSERT_TRUE(run.script_used_up) << run.failure_message << screen_text();
    EXPECT_EQ(differences_from_screen(expected_main_screen_with_highlight(1)), "");

    ASSERT_TRUE(machine.folders.work_directory());
    for (const char* member : {"jpg/test.jpg", "exe/test.exe"}) {
        auto unpacked = test_support::find_in_any_case(*machine.folders.work_directory(), member);
        ASSERT_TRUE(unpacked) << member;
        EXPECT_EQ(test_support::read_file(*unpacked),
                  test_support::read_file(fixtures / "originals" / member))
            << member;
    }
    EXPECT_EQ(substitution_listing(machine.folders),
              std::vector<std::string>{"A: => C:\\DOS\\KVT$$$.$$$"});
    // Back on C:\ with no "dir" left behind.
    EXPECT_TRUE(file_exists("deflate.zip"));
    EXPECT_FALSE(file_exists("dir"));
    EXPECT_FALSE(test_support::find_in_any_case(*machine.folders.work_directory(), "dir"));
}

}  // namespace
