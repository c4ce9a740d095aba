// Pipes as DOS ran them (through a file of the machine directory) and the machine's own filters
// MORE, FIND and SORT, against outputs made by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "machine/interpreter/tests/dos_session.h"

namespace {

using test_support::read_file;
using test_support::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string numbered_lines(int from, int to) {
    std::string text;
    for (int k = from; k <= to; ++k) text += "line " + std::to_string(k) + "\r\n";
    return text;
}

}  // namespace

TEST(pipe_and_filters, pipes_feed_each_command_the_output_of_the_one_before) {
    struct case_row {
        const char* line;
        std::string input;
        std::string output;
        int status;
    };
    const std::vector<case_row> rows = {
        {"echo hi | sort", "", "hi\r\n", 0},
        {"type lines.txt | sort", "", "apple\r\nbanana\r\nCherry\r\ndate\r\n", 0},
        {"type lines.txt|sort /r", "", "date\r\nCherry\r\nbanana\r\napple\r\n", 0},
        {"type lines.txt | sort /+2", "", "banana\r\ndate\r\nCherry\r\napple\r\n", 0},
        {"sort < lines.txt", "", "apple\r\nbanana\r\nCherry\r\ndate\r\n", 0},
        {"sort /r lines.txt", "", "date\r\nCherry\r\nbanana\r\napple\r\n", 0},
        {"type lines.txt | find \"an\"", "", "banana\r\n", 0},
        {"type lines.txt | find /v \"an\"", "", "Cherry\r\napple\r\ndate\r\n", 0},
        {"type lines.txt | find /c /v \"an\"", "", "3\r\n", 0},
        {"find /i \"CH\" lines.txt", "", "\r\n---------- LINES.TXT\r\nCherry\r\n", 0},
        {"find \"CH\" lines.txt", "", "\r\n---------- LINES.TXT\r\n", 1},
        {"find /c \"a\" lines.txt", "", "\r\n---------- LINES.TXT: 3\r\n", 0},
        {"find /n \"e\" lines.txt", "",
         "\r\n---------- LINES.TXT\r\n[2]Cherry\r\n[3]apple\r\n[4]date\r\n", 0},
        {"find \"say \"\"hi\"\"\" quote.txt", "", "\r\n---------- QUOTE.TXT\r\nsay \"hi\" now\r\n",
         0},
        {"find \"a\" lines.txt nothere.txt", "",
         "\r\n---------- LINES.TXT\r\nbanana\r\napple\r\ndate\r\nFile not found - NOTHERE.TXT\r\n",
         0},
        {"type lines.txt | find \"zz\"", "", "", 1},
        {"find an lines.txt", "", "FIND: Parameter format not correct\r\n", 2},
        {"type lines.txt | sort | find \"a\"", "", "apple\r\nbanana\r\ndate\r\n", 0},
        {"type lines.txt | sort > out.txt", "", "", 0},
        {"type lines.txt | find /x \"a\"", "", "Invalid switch - /X\r\n", 1},
        {"echo \"a | b\"", "", "\"a | b\"\r\n", 0},
        {"type lines.txt |", "", "Syntax error\r\n", 1},
        {"| sort", "", "Syntax error\r\n", 1},
        {"echo x | more", "", "x\r\n", 0},
        {"type long.txt | more", " ",
         numbered_lines(1, 24) + "-- More --\r\n" + numbered_lines(25, 30), 0},
        {"more < long.txt", "", numbered_lines(1, 24) + "-- More --\r\n" + numbered_lines(25, 30),
         0},
        {"more long.txt", "  ", numbered_lines(1, 24) + "-- More --\r\n" + numbered_lines(25, 30),
         0},
        {"echo from the machine | cat", "", "from the machine\r\n", 0},
        {"cat lines.txt | find \"pp\"", "", "apple\r\n", 0},
    };
    for (const auto& row : rows) {
        dos_session session;
        write_file(session.c_drive / "lines.txt",
                   "banana\r\nCherry\r\napple\r\ndate\r\n\x1Ahidden");
        write_file(session.c_drive / "quote.txt", "say \"hi\" now\r\nsay hi\r\n");
        write_file(session.c_drive / "long.txt", numbered_lines(1, 30));
        auto run = session.run(row.line, row.input);
        EXPECT_EQ(run.output, row.output) << row.line;
        EXPECT_EQ(run.status, row.status) << row.line;
        for (const auto& name : names_in(session.machine_directory)) {
            EXPECT_FALSE(name.starts_with("pipe.")) << row.line << ": " << name;
        }
    }
    dos_session session;
    write_file(session.c_drive / "lines.txt", "b\r\na\r\n");
    session.run("type lines.txt | sort > out.txt");
    EXPECT_EQ(read_file(session.c_drive / "out.txt"), "a\r\nb\r\n");
}

// MORE, FIND and SORT are the machine's: programs of those names in the current directory are
// never run in their place.
TEST(pipe_and_filters, the_filters_are_never_host_programs) {
    dos_session session;
    for (const char* name : {"more", "find", "sort", "MORE.COM", "SORT.EXE"}) {
        write_file(session.c_drive / name, "#!/bin/sh\necho host program\n");
        ::chmod((session.c_drive / name).c_str(), 0755);
    }
    EXPECT_EQ(session.run("echo b | sort").output, "b\r\n");
    EXPECT_EQ(session.run("echo b | more").output, "b\r\n");
    EXPECT_EQ(session.run("echo b | find \"b\"").output, "b\r\n");
}
