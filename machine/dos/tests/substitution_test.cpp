// The substitution table: what subst accepts and refuses, that it outlasts the process, and that
// several processes updating it at once lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine/dos/dos_machine.h"
#include "test_support/files.h"
#include "test_support/temporary_machine.h"

namespace fs = std::filesystem;
using dos::error_kind;

namespace {

std::string listing(const dos::dos_machine& machine) {
    std::string text;
    for (const auto& entry : machine.substitutions()) {
        text += std::string(1, entry.drive) + ": => " + entry.target + "\n";
    }
    return text;
}

}  // namespace

TEST(substitution, maps_a_drive_onto_a_folder_for_every_later_process) {
    test_support::temporary_machine test;
    fs::create_directories(test.machine_directory / "DOS" / "KVT$$$.$$$");
    test.machine->substitute('a', "c:\\dos\\kvt$$$.$$$");
    test.machine->substitute('E', "c:\\");
    test.machine->substitute('F', "a:\\");

    auto later = test.open();
    EXPECT_EQ(listing(*later),
              "A: => C:\\DOS\\KVT$$$.$$$\nE: => C:\\\nF: => C:\\DOS\\KVT$$$.$$$\n");
    auto file = later->resolve("a:\\disk.img");
    EXPECT_EQ(file.host_path, test.machine_directory / "DOS" / "KVT$$$.$$$" / "disk.img");
    EXPECT_EQ(file.dos_path, "A:\\DISK.IMG");
    EXPECT_EQ(file.true_path, "C:\\DOS\\KVT$$$.$$$\\DISK.IMG");
    EXPECT_EQ(later->resolve("a:\\..\\..").host_path,
              test.machine_directory / "DOS" / "KVT$$$.$$$");

    later->set_current_drive('A');
    later->remove_substitution('e');
    EXPECT_EQ(listing(*test.open()), "A: => C:\\DOS\\KVT$$$.$$$\nF: => C:\\DOS\\KVT$$$.$$$\n");
    EXPECT_FALSE(test.machine->drive_exists('E'));
}

TEST(substitution, refuses_what_dos_refuses) {
    test_support::temporary_machine test;
    fs::create_directories(test.root / "d");
    auto machine = test.open({{'D', test.root / "d"}});
    machine->substitute('E', "c:\\");
    struct case_row {
        char drive;
        const char* target;  // nullptr: removal
        error_kind kind;
    };
    for (const auto& row : {case_row{'E', "c:\\dos", error_kind::invalid_parameter},
                            {'C', "c:\\dos", error_kind::invalid_parameter},
                            {'D', "c:\\dos", error_kind::invalid_parameter},
                            {'G', "g:\\", error_kind::invalid_parameter},
                            {'[', "c:\\", error_kind::invalid_parameter},
                            {'G', "c:\\missing", error_kind::path_not_found},
                            {'G', "c:\\dos\\a+b", error_kind::path_not_found},
                            {'G', "nul", error_kind::path_not_found},
                            {'G', nullptr, error_kind::invalid_parameter},
                            {'C', nullptr, error_kind::invalid_parameter}}) {
        try {
            if (row.target) {
                machine->substitute(row.drive, row.target);
            } else {
                machine->remove_substitution(row.drive);
            }
            ADD_FAILURE() << row.drive << " " << (row.target ? row.target : "/d") << " accepted";
        } catch (const dos::dos_error& error) {
            EXPECT_EQ(error.kind(), row.kind)
                << row.drive << " " << (row.target ? row.target : "/d");
        }
    }
    machine->set_current_drive('E');
    EXPECT_THROW(machine->remove_substitution('E'), dos::dos_error);
    EXPECT_EQ(listing(*machine), "E: => C:\\\n");
}

TEST(substitution, concurrent_updates_from_several_processes_lose_nothing) {
    test_support::temporary_machine test;
    const std::string drives = "GHIJKLMN";
    std::vector<pid_t> children;
    for (char drive : drives) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool good = true;
            try {
                auto machine = test.open();
                for (int round = 0; round < 20; ++round) {
                    machine->substitute(drive, "c:\\dos");
                    machine->remove_substitution(drive);
                }
                machine->substitute(drive, "c:\\");
            } catch (...) {
                good = false;
            }
            ::_exit(good ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string expected;
    for (char drive : drives) expected += std::string(1, drive) + ": => C:\\\n";
    EXPECT_EQ(listing(*test.machine), expected);
}
