// The DOS file services while another process swaps a folder of C: for a link leading out of
// the drive, over and over: a fixed number of tries of each service, and nothing outside the
// drive is ever made, written, removed or read.
#include "machine/dos/file_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "test_support/entry_swapper.h"
#include "test_support/files.h"
#include "test_support/temporary_machine.h"

namespace fs = std::filesystem;

namespace {

constexpr int tries = 2000;

void put_file(int folder, const char* name) {
    int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name;
    ASSERT_EQ(::write(file, "inside", 6), 6);
    ::close(file);
}

}  // namespace

TEST(file_services, never_leave_the_drive_through_a_swapped_link) {
    test_support::temporary_machine test;
    const fs::path outside = test.root / "outside";
    fs::create_directories(test.c_drive / "d");
    const int inside = ::open((test.c_drive / "d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(inside, 0);
    fs::create_directory_symlink(outside, test.c_drive / "e");
    const dos::dos_machine& machine = *test.machine;

    struct case_row {
        const char* what;
        std::function<void()> prepare;  // inside the drive, before each try
        std::function<void()> use;
    };
    const std::string text = "written";
    const std::vector<case_row> rows = {
        {"make_directory", [&] { ::unlinkat(inside, "new", AT_REMOVEDIR); },
         [&] { dos::make_directory(machine, "d\\new"); }},
        {"delete_file", [&] { put_file(inside, "f.txt"); },
         [&] { dos::delete_file(machine, "d\\f.txt"); }},
        {"rename_file",
         [&] {
             ::unlinkat(inside, "h.txt", 0);
             put_file(inside, "g.txt");
         },
         [&] { dos::rename_file(machine, "d\\g.txt", "d\\h.txt"); }},
        {"open_for_output", [] {},
         [&] {
             auto file = dos::dos_file::open_for_output(machine, "d\\x.txt");
             file.write(std::as_bytes(std::span(text.data(), text.size())));
             file.close();
         }},
        {"open_for_input", [&] { put_file(inside, "x.txt"); },
         [&] {
             auto file = dos::dos_file::open_for_input(machine, "d\\x.txt");
             EXPECT_NE(file.peek(), 'O');
         }},
    };
    for (const auto& row : rows) {
        fs::remove_all(outside);
        fs::create_directories(outside);
        for (const char* name : {"f.txt", "g.txt", "x.txt"}) {
            test_support::write_file(outside / name, "OUTSIDE");
        }
        const auto outside_before = test_support::read_tree(outside);
        {
            test_support::entry_swapper swapping(test.c_drive / "d", test.c_drive / "e");
            for (int attempt = 0; attempt < tries; ++attempt) {
                row.prepare();
                try {
                    row.use();
                } catch (const dos::dos_error&) {
                }
            }
        }
        EXPECT_EQ(test_support::read_tree(outside), outside_before) << row.what;
    }
    ::close(inside);
}
