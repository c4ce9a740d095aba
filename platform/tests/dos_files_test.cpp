// The DOS file services over a temporary machine: items and lines as BASIC reads them, files
// written where DOS paths say, and DOS's messages for every failure.
#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/testing/headless_checks.h"
#include "platform/testing/temporary_dos_machine.h"
#include "test_support/files.h"

namespace fs = std::filesystem;

namespace {

void write_text_file(int number, const std::string& path, std::string_view text) {
    open_for_output(number, path);
    write_bytes(number, std::as_bytes(std::span(text.data(), text.size())));
    close_file(number);
}

}  // namespace

TEST(dos_files, read_item_skips_blanks_and_ends_at_comma_or_line_end) {
    struct case_row {
        std::string contents;
        std::vector<std::string> items;
    };
    const std::string long_line(300, 'x');
    for (const auto& row : {
             case_row{"A: => C:\\DOS\\KVT$$$.$$$\r\nE: => C:\\\r\n",
                      {"A: => C:\\DOS\\KVT$$$.$$$", "E: => C:\\"}},
             {"   one, two,three\r\nfour", {"one", "two", "three", "four"}},
             {"unix\nlines\n", {"unix", "lines"}},
             {"\r\n\r\n  after blank lines\r\n", {"after blank lines"}},
             {"a,,b", {"a", "", "b"}},
             {"end\x1Ahidden", {"end"}},
             {long_line, {std::string(255, 'x'), std::string(45, 'x')}},
         }) {
        temporary_dos_machine machine;
        test_support::write_file(machine.c_drive / "items", row.contents);
        open_for_input(1, "items");
        for (const auto& item : row.items) EXPECT_EQ(read_item(1), item) << row.contents;
        EXPECT_EQ(failure_of([] { read_item(1); }), "Input past end of file") << row.contents;
    }
}

TEST(dos_files, read_line_returns_whole_lines_then_fails_past_the_end) {
    temporary_dos_machine machine;
    test_support::write_file(machine.c_drive / "dir",
                             "C:\\DOS\\KVT$$$.$$$\r\n\r\nlast, with comma");
    open_for_input(2, "DIR");
    EXPECT_EQ(read_line(2), "C:\\DOS\\KVT$$$.$$$");
    EXPECT_EQ(read_line(2), "");
    EXPECT_EQ(read_line(2), "last, with comma");
    EXPECT_EQ(failure_of([] { read_line(2); }), "Input past end of file");

    temporary_dos_machine empty;
    test_support::write_file(empty.c_drive / "suba", "");
    open_for_input(1, "suba");
    EXPECT_EQ(failure_of([] { read_item(1); }), "Input past end of file");
}

TEST(dos_files, files_and_folders_go_where_dos_paths_say) {
    temporary_dos_machine machine;
    make_directory("c:\\dos\\kvt$$$.$$$");
    EXPECT_TRUE(fs::is_directory(machine.machine_directory / "DOS" / "kvt$$$.$$$"));
    change_directory("C:\\DOS\\KVT$$$.$$$");
    write_text_file(3, "vasb.usr", "picture");
    EXPECT_EQ(
        test_support::read_file(machine.machine_directory / "DOS" / "kvt$$$.$$$" / "vasb.usr"),
        "picture");
    EXPECT_TRUE(file_exists("C:VASB.USR"));
    change_directory("c:\\");
    EXPECT_FALSE(file_exists("vasb.usr"));
    EXPECT_FALSE(file_exists("c:\\dos"));
    write_text_file(1, "nul", "gone");
    write_text_file(1, "c:\\x\\..\\NUL.TXT", "gone");
    EXPECT_TRUE(fs::is_empty(machine.c_drive));

    test_support::write_file(machine.c_drive / "Suba", "old");
    write_text_file(1, "SUBA", "new");
    EXPECT_EQ(test_support::read_file(machine.c_drive / "Suba"), "new");
    delete_file("suba");
    EXPECT_TRUE(fs::is_empty(machine.c_drive));

    fs::create_directories(machine.c_drive / "folder");
    test_support::write_file(machine.c_drive / "Dir", "mine");
    rename_file("DIR", "c:\\folder\\zoki00.$$$");
    EXPECT_FALSE(fs::exists(machine.c_drive / "Dir"));
    EXPECT_EQ(test_support::read_file(machine.c_drive / "folder" / "zoki00.$$$"), "mine");
    rename_file("folder\\ZOKI00.$$$", "dir");
    EXPECT_EQ(test_support::read_file(machine.c_drive / "dir"), "mine");
}

TEST(dos_files, failures_end_the_program_with_dos_messages) {
    struct case_row {
        const char* what;
        std::function<void()> action;
        const char* message;
    };
    temporary_dos_machine machine;
    fs::create_directories(machine.c_drive / "folder");
    test_support::write_file(machine.c_drive / "plain", "p");
    const std::vector<case_row> rows = {
        {"open missing", [] { open_for_input(1, "missing"); }, "File not found"},
        {"open in missing folder", [] { open_for_input(1, "nofolder\\x"); }, "Path not found"},
        {"open folder", [] { open_for_input(1, "folder"); }, "Path/File access error"},
        {"create in missing folder", [] { open_for_output(1, "a:\\x"); }, "Path not found"},
        {"create illegal name", [] { open_for_output(1, "a+b"); }, "Path not found"},
        {"create over folder", [] { open_for_output(1, "folder"); }, "Path/File access error"},
        {"open a device", [] { open_for_input(1, "prn"); }, "Path/File access error"},
        {"delete missing", [] { delete_file("missing"); }, "File not found"},
        {"delete folder", [] { delete_file("folder"); }, "File not found"},
        {"rename missing", [] { rename_file("missing", "new"); }, "File not found"},
        {"rename onto a file", [] { rename_file("plain", "PLAIN"); }, "Path/File access error"},
        {"rename onto a folder", [] { rename_file("plain", "folder"); }, "Path/File access error"},
        {"make existing", [] { make_directory("FOLDER"); }, "Path/File access error"},
        {"make under a file", [] { make_directory("plain\\sub"); }, "Path not found"},
        {"cd missing", [] { change_directory("c:\\missing"); }, "Path not found"},
        {"cd to a file", [] { change_directory("plain"); }, "Path not found"},
        {"read unopened", [] { read_line(7); }, "Illegal function call"},
        {"write unopened", [] { write_bytes(7, {}); }, "Illegal function call"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_of(row.action), row.message) << row.what;
    }
}

TEST(dos_files, a_full_disk_is_reported_as_disk_full) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    temporary_dos_machine machine;
    // Every write to /dev/full fails as a full disk does; D: is mounted on /dev to reach it.
    ::setenv("DOSDRIVE_D", "/dev", 1);
    start_headless({});
    open_for_output(1, "d:\\full");
    const std::string text(64, 'x');
    EXPECT_EQ(
        failure_of([&] { write_bytes(1, std::as_bytes(std::span(text.data(), text.size()))); }),
        "Disk full");
    ::unsetenv("DOSDRIVE_D");
}

TEST(dos_files, a_new_start_closes_open_files) {
    temporary_dos_machine machine;
    test_support::write_file(machine.c_drive / "suba", "line\r\n");
    open_for_input(1, "suba");
    start_headless({});
    open_for_input(1, "suba");
    EXPECT_EQ(read_item(1), "line");
}
