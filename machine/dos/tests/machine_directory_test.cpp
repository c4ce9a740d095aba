// The machine directory's default place without a usable HOME, and the one message for a
// directory that cannot be written.
#include "machine/dos/machine_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "test_support/files.h"
#include "test_support/temporary_machine.h"

namespace fs = std::filesystem;

TEST(machine_directory, default_is_never_relative) {
    struct case_row {
        const char* home;  // nullptr: unset
        const char* state_home;
        const char* expected;  // nullptr: any absolute folder
    };
    for (const auto& row : {case_row{"/home/u", "/state", "/state/zokisuite"},
                            {"/home/u", nullptr, "/home/u/.local/state/zokisuite"},
                            {"/home/u", "relative", "/home/u/.local/state/zokisuite"},
                            {nullptr, nullptr, nullptr},
                            {"", "", nullptr},
                            {"relative/home", nullptr, nullptr}}) {
        row.home ? ::setenv("HOME", row.home, 1) : ::unsetenv("HOME");
        row.state_home ? ::setenv("XDG_STATE_HOME", row.state_home, 1)
                       : ::unsetenv("XDG_STATE_HOME");
        fs::path folder = dos::default_machine_directory();
        EXPECT_TRUE(folder.is_absolute()) << folder;
        if (row.expected) {
            EXPECT_EQ(folder, row.expected);
        }
    }
}

TEST(machine_directory, names_the_folder_it_cannot_write) {
    test_support::temporary_machine test;
    EXPECT_EQ(dos::machine_directory_problem(test.machine_directory), std::nullopt);
    EXPECT_EQ(dos::machine_directory_problem(test.root / "new" / "folder"), std::nullopt);

    test_support::write_file(test.root / "plain", "a file where a folder should be");
    fs::path blocked = test.root / "plain" / "machine";
    auto problem = dos::machine_directory_problem(blocked);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem,
              "Cannot write the machine directory " + blocked.string() + ": Not a directory");
}
