// The switches of the built-ins as a DOS user types them: DIR's /B /S /A /O /L /W together
// against listings made by hand, a switch a command does not know, and "/?" on every one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <regex>
#include <sstream>

#include "machine/interpreter/tests/dos_session.h"

namespace {

using test_support::write_file;

void set_time(const fs::path& path, int year, int month, int day, int hour, int minute) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    utimbuf times{when, when};
    ::utime(path.c_str(), &times);
}

// Expected lines where "####-####" is any serial number and a run of 14 '#' any free space.
void expect_listing(const std::string& output, const std::vector<std::string>& expected,
                    const std::string& line) {
    std::istringstream stream(output);
    std::vector<std::string> got;
    for (std::string each; std::getline(stream, each);) {
        got.push_back(each.ends_with('\r') ? each.substr(0, each.size() - 1) : each);
    }
    ASSERT_EQ(got.size(), expected.size()) << line << "\n" << output;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::string pattern =
            std::regex_replace(expected[k], std::regex(R"([.\\()~$^*+?])"), R"(\$&)");
        pattern = std::regex_replace(pattern, std::regex("#{14}"), "[ 0-9,]{14,}");
        pattern = std::regex_replace(pattern, std::regex("####"), "[0-9A-F]{4}");
        EXPECT_TRUE(std::regex_match(got[k], std::regex(pattern)))
            << line << ", line " << k << ": " << got[k];
    }
}

// C:\T: four files (one read-only), a folder with a file and an empty folder in it.
void make_tree(const dos_session& session) {
    const fs::path t = session.c_drive / "t";
    fs::create_directories(t / "sub" / "deep");
    write_file(t / "b.txt", std::string(20, 'b'));
    write_file(t / "a.dat", std::string(300, 'a'));
    write_file(t / "c", "c");
    write_file(t / "ro.txt", "ro");
    write_file(t / "sub" / "inner.txt", "inner");
    set_time(t / "a.dat", 1999, 5, 5, 8, 0);
    set_time(t / "b.txt", 2001, 1, 1, 10, 0);
    set_time(t / "c", 2020, 2, 2, 14, 30);
    set_time(t / "ro.txt", 2021, 3, 3, 9, 15);
    set_time(t / "sub" / "inner.txt", 2022, 4, 4, 16, 45);
    set_time(t / "sub" / "deep", 2023, 6, 6, 6, 6);
    set_time(t / "sub", 2024, 7, 7, 7, 7);
    set_time(t, 2025, 8, 8, 8, 8);
    ::chmod((t / "ro.txt").c_str(), 0444);
}

}  // namespace

TEST(builtin_switches, dir_combines_its_switches_as_ms_dos_6_22) {
    dos_session session;
    make_tree(session);
    struct case_row {
        const char* line;
        std::vector<std::string> output;
    };
    const std::vector<case_row> rows = {
        {"dir /b t", {"A.DAT", "B.TXT", "C", "RO.TXT", "SUB"}},
        {"dir t /b /l", {"a.dat", "b.txt", "c", "ro.txt", "sub"}},
        {"dir /b /w t", {"A.DAT", "B.TXT", "C", "RO.TXT", "SUB"}},
        {"dir /b /o-n t", {"SUB", "RO.TXT", "C", "B.TXT", "A.DAT"}},
        {"dir /b /os t", {"SUB", "C", "RO.TXT", "B.TXT", "A.DAT"}},
        {"dir /b /o:d t", {"A.DAT", "B.TXT", "C", "RO.TXT", "SUB"}},
        {"dir /b /o-d t", {"SUB", "RO.TXT", "C", "B.TXT", "A.DAT"}},
        {"dir /b /og t", {"SUB", "A.DAT", "B.TXT", "C", "RO.TXT"}},
        {"dir /b /o t", {"SUB", "A.DAT", "B.TXT", "C", "RO.TXT"}},
        {"dir /b /oe t", {"C", "SUB", "A.DAT", "B.TXT", "RO.TXT"}},
        {"dir /b /o-gs t", {"C", "RO.TXT", "B.TXT", "A.DAT", "SUB"}},
        {"dir /b /a:d t", {"SUB"}},
        {"dir /b /ad t", {"SUB"}},
        {"dir /b /a-d t", {"A.DAT", "B.TXT", "C", "RO.TXT"}},
        {"dir /b /ar t", {"RO.TXT"}},
        {"dir /b /a:-r-d t", {"A.DAT", "B.TXT", "C"}},
        {"dir /b /a t", {"A.DAT", "B.TXT", "C", "RO.TXT", "SUB"}},
        {"dir /b t\\b", {"B.TXT"}},
        {"dir /b t\\c", {"C"}},
        {"dir /b t\\*", {"A.DAT", "B.TXT", "C", "RO.TXT", "SUB"}},
        {"dir /b /s t",
         {"C:\\T\\A.DAT", "C:\\T\\B.TXT", "C:\\T\\C", "C:\\T\\RO.TXT", "C:\\T\\SUB",
          "C:\\T\\SUB\\DEEP", "C:\\T\\SUB\\INNER.TXT"}},
        {"dir /s /b /l t\\*.txt", {"c:\\t\\b.txt", "c:\\t\\ro.txt", "c:\\t\\sub\\inner.txt"}},
        {"dir /s /b /a-d /o-s t\\sub", {"C:\\T\\SUB\\INNER.TXT"}},
        {"dir /b t\\*.zip", {"File not found"}},
        {"dir /x", {"Invalid switch - /X"}},
        {"dir /b /a:q t", {"Parameter value not allowed - Q"}},
        {"dir /s t\\*.txt",
         {"", " Volume in drive C has no label", " Volume Serial Number is ####-####",
          " Directory of C:\\T", "", "B        TXT            20 01-01-01  10:00a",
          "RO       TXT             2 03-03-21   9:15a", "        2 file(s)             22 bytes",
          "", " Directory of C:\\T\\SUB", "", "INNER    TXT             5 04-04-22   4:45p",
          "        1 file(s)              5 bytes", "", "Total files listed:",
          "        3 file(s)             27 bytes", "                  ############## bytes free"}},
        {"dir /o:-d /l t\\sub",
         {"", " Volume in drive C has no label", " Volume Serial Number is ####-####",
          " Directory of C:\\T\\SUB", "", ".            <DIR>         07-07-24   7:07a",
          "..           <DIR>         08-08-25   8:08a",
          "deep         <DIR>         06-06-23   6:06a",
          "inner    txt             5 04-04-22   4:45p", "        4 file(s)              5 bytes",
          "                  ############## bytes free"}},
        {"dir /w /s /a-d t",
         {"", " Volume in drive C has no label", " Volume Serial Number is ####-####",
          " Directory of C:\\T", "", "A.DAT           B.TXT           C               RO.TXT",
          "        4 file(s)            323 bytes", "", " Directory of C:\\T\\SUB", "", "INNER.TXT",
          "        1 file(s)              5 bytes", "", "Total files listed:",
          "        5 file(s)            328 bytes", "                  ############## bytes free"}},
    };
    for (const auto& row : rows) {
        auto run = session.run(row.line);
        expect_listing(run.output, row.output, row.line);
    }
    EXPECT_EQ(session.run("dir /z t").status, 1);
}

// Every built-in that takes switches refuses one it does not know, doing nothing; "/?" shows the
// usage of each and does nothing either.
TEST(builtin_switches, an_unknown_switch_is_refused_and_slash_question_shows_the_usage) {
    dos_session session;
    write_file(session.c_drive / "a.txt", "a");
    const std::vector<std::string> refusing = {"cd /x",
                                               "chdir /x",
                                               "copy a.txt b.txt /x",
                                               "subst /x",
                                               "deltree /x a.txt",
                                               "md x /x",
                                               "mkdir x /x",
                                               "rd /x",
                                               "rmdir /x",
                                               "del /x a.txt",
                                               "erase a.txt /x",
                                               "dir /x",
                                               "type a.txt /x",
                                               "ren a.txt b.txt /x",
                                               "rename a.txt b.txt /x",
                                               "cls /x",
                                               "ver /x",
                                               "vol /x",
                                               "date /x",
                                               "more /x",
                                               "xcopy a.txt b.txt /x",
                                               "tree /x",
                                               "sort /x",
                                               "time /x"};
    for (const auto& line : refusing) {
        auto run = session.run(line);
        EXPECT_EQ(run.output, "Invalid switch - /X\r\n") << line;
        EXPECT_EQ(run.status, 1) << line;
        EXPECT_TRUE(fs::exists(session.c_drive / "a.txt")) << line;
        EXPECT_FALSE(fs::exists(session.c_drive / "b.txt")) << line;
        EXPECT_FALSE(fs::exists(session.c_drive / "x")) << line;
    }
    const std::vector<std::pair<std::string, std::string>> usages = {
        {"cd /?", "CD"},
        {"chdir /?", "CHDIR"},
        {"copy a.txt b.txt /?", "COPY"},
        {"subst /?", "SUBST"},
        {"deltree /? a.txt", "DELTREE"},
        {"md x /?", "MKDIR"},
        {"rd /?", "RMDIR"},
        {"del a.txt /?", "DEL"},
        {"erase /?", "ERASE"},
        {"dir /?", "DIR"},
        {"type /?", "TYPE"},
        {"echo /?", "ECHO"},
        {"exit /?", "EXIT"},
        {"rem /?", "REM"},
        {"ren /?", "RENAME"},
        {"rename /?", "RENAME"},
        {"cls /?", "CLS"},
        {"ver /?", "VER"},
        {"vol /?", "VOL"},
        {"set /?", "SET"},
        {"date /?", "DATE"},
        {"path /?", "PATH"},
        {"prompt /?", "PROMPT"},
        {"more /?", "MORE"},
        {"find /?", "FIND"},
        {"move /?", "MOVE"},
        {"xcopy /?", "XCOPY"},
        {"tree /?", "TREE"},
        {"edit /?", "EDIT"},
        {"attrib /?", "ATTRIB"},
        {"sort /?", "SORT"},
        {"time /?", "TIME"},
        {"pause /?", "PAUSE"},
        {"if /?", "IF"},
        {"for /?", "FOR"},
        {"call /?", "CALL"},
        {"goto /?", "GOTO"},
        {"shift /?", "SHIFT"}};
    for (const auto& [line, name] : usages) {
        auto run = session.run(line);
        EXPECT_EQ(run.status, 0) << line;
        EXPECT_NE(run.output.find("\r\n" + name), std::string::npos) << line << run.output;
        EXPECT_TRUE(run.output.ends_with("\r\n")) << line;
        EXPECT_EQ(run.output.find('\n'), run.output.find("\r\n") + 1) << line;
        EXPECT_TRUE(fs::exists(session.c_drive / "a.txt")) << line;
        EXPECT_FALSE(fs::exists(session.c_drive / "b.txt")) << line;
        EXPECT_FALSE(fs::exists(session.c_drive / "x")) << line;
    }
    // Text of their own may hold a "/": only a "/?" that is all of it is the usage.
    EXPECT_EQ(session.run("echo a /x /? b").output, "a /x /? b\r\n");
    EXPECT_EQ(session.run("rem /x").output, "");
}
