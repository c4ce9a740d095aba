// Another process that can write into C: swaps a folder of it (or a file) for a link leading
// out of the drive, over and over, while the real "dos" runs each built-in and each redirection
// a fixed number of times: nothing outside the drive is ever written, removed or read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "machine/interpreter/tests/dos_session.h"
#include "test_support/entry_swapper.h"

namespace {

using test_support::read_tree;
using test_support::write_file;

constexpr int tries = 100;

// Makes a file in a folder held by descriptor, wherever the swapper has moved it.
void put_file(int folder, const char* name, const std::string& contents) {
    int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name;
    ASSERT_EQ(::write(file, contents.data(), contents.size()),
              static_cast<ssize_t>(contents.size()));
    ::close(file);
}

}  // namespace

TEST(confinement, no_built_in_or_redirection_leaves_the_drive_through_a_swapped_link) {
    dos_session session;
    const fs::path outside = session.root / "outside";
    // What lies outside the drive, made again for each command.
    auto make_outside = [&] {
        fs::remove_all(outside);
        fs::create_directories(outside / "olddir");
        fs::create_directories(outside / "tree" / "inner");
        write_file(outside / "tree" / "inner" / "kept", "kept");
        for (const char* name : {"x.txt", "f.txt", "g.txt", "t.txt", "answer.txt"}) {
            write_file(outside / name, "OUTSIDE 01-02-99\r\n");
        }
        write_file(outside / "outside.txt", "");  // DIR would show it as OUTSIDE  TXT
        return read_tree(outside);
    };
    write_file(session.c_drive / "a.txt", "inside");
    write_file(session.c_drive / "t.txt", "inside");
    fs::create_directories(session.c_drive / "d");
    const int inside = ::open((session.c_drive / "d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(inside, 0);
    // The folder "d" and the link "e" trade places; so do the file "t.txt" and the link "u.txt".
    fs::create_directory_symlink(outside, session.c_drive / "e");
    // One link absolute, one relative: the kernel's confined walk refuses both, as does the
    // machine's own.
    fs::create_symlink(fs::path("..") / "outside" / "t.txt", session.c_drive / "u.txt");

    struct case_row {
        std::string line;
        std::function<void()> prepare;  // inside the drive, before each try
        std::string swapped = "d";
        std::string link = "e";
    };
    const std::vector<case_row> rows = {
        {"copy a.txt d\\x.txt", [] {}},
        {"del d\\f.txt", [&] { put_file(inside, "f.txt", "inside"); }},
        {"ren d\\g.txt h.txt",
         [&] {
             ::unlinkat(inside, "h.txt", 0);
             put_file(inside, "g.txt", "inside");
         }},
        {"md d\\newdir", [&] { ::unlinkat(inside, "newdir", AT_REMOVEDIR); }},
        {"rd d\\olddir", [&] { ::mkdirat(inside, "olddir", 0755); }},
        {"deltree /y d\\tree", [&] { ::mkdirat(inside, "tree", 0755); }},
        {"type d\\x.txt", [&] { put_file(inside, "x.txt", "inside"); }},
        {"dir d", [] {}},
        {"echo new>d\\x.txt", [] {}},
        {"echo more>>d\\x.txt", [] {}},
        {"date <d\\answer.txt", [&] { put_file(inside, "answer.txt", ""); }},
        {"move d\\x.txt d\\moved.txt",
         [&] {
             ::unlinkat(inside, "moved.txt", 0);
             put_file(inside, "x.txt", "inside");
         }},
        {"xcopy a.txt d\\x.txt", [] {}},
        {"find \"OUT\" d\\x.txt", [&] { put_file(inside, "x.txt", "inside"); }},
        {"sort d\\x.txt", [&] { put_file(inside, "x.txt", "inside"); }},
        {"type d\\x.txt | more", [&] { put_file(inside, "x.txt", "inside"); }},
        {"tree /f d", [] {}},
        {"dir /s /b d", [] {}},
        {"echo new>t.txt", [] {}, "t.txt", "u.txt"},
        {"echo more>>t.txt", [] {}, "t.txt", "u.txt"},
    };
    for (const auto& row : rows) {
        const auto outside_before = make_outside();
        test_support::entry_swapper swapping(session.c_drive / row.swapped,
                                             session.c_drive / row.link);
        int leaks = 0;
        for (int attempt = 0; attempt < tries; ++attempt) {
            row.prepare();
            run_output run = session.run(row.line);
            if (run.output.find("OUTSIDE") != std::string::npos ||
                run.output.find("cannot be set") != std::string::npos) {
                ++leaks;
            }
        }
        EXPECT_EQ(leaks, 0) << row.line << ": read outside";
        EXPECT_EQ(read_tree(outside), outside_before) << row.line << ": written or removed outside";
    }
    ::close(inside);
}
