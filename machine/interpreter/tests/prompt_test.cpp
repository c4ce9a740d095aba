// The prompt as a user (or an attacker) meets it: lines that once crashed, removed the wrong
// folder or the wrong files, Ctrl-C, an unwritable machine directory, wildcards, DIR's layout,
// names longer than 8.3, and the small built-ins.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <regex>
#include <sstream>

#include "archive/dos_names.h"
#include "machine/interpreter/tests/dos_session.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/wait_until.h"

namespace {

using test_support::read_file;
using test_support::write_file;

bool crashed(const run_output& run) {
    return run.status >= 128;
}

// Every file of a host folder, by name.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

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

}  // namespace

// COPY with its target left out while the current directory is gone, and empty quoted
// arguments: MS-DOS's complaints, never a crash, and the prompt goes on.
TEST(prompt, lines_that_crashed_fail_with_ms_dos_words) {
    dos_session session;
    write_file(session.c_drive / "readme.txt", "r");
    fs::create_directories(session.c_drive / "gone" / "deeper");
    session.run("cd gone\\deeper");
    fs::remove_all(session.c_drive / "gone");
    struct case_row {
        const char* line;
        const char* output;  // nullptr: any complaint
    };
    for (const auto& row :
         {case_row{"copy c:\\readme.txt", "File creation error\r\n        0 File(s) copied\r\n"},
          {"copy c:\\readme.txt x", "File creation error - X\r\n        0 File(s) copied\r\n"},
          {"copy \"\"", nullptr},
          {"copy \"\" x", nullptr},
          {"copy c:\\readme.txt \"\"", nullptr},
          {"dir \"\"", nullptr},
          {"del \"\"", nullptr},
          {"ren \"\" x", nullptr},
          {"deltree /y \"\"", nullptr}}) {
        auto run = session.run(row.line);
        EXPECT_FALSE(crashed(run)) << row.line;
        if (row.output) {
            EXPECT_EQ(run.output, row.output) << row.line;
        }
    }
    auto prompt = session.run_with({"dos"}, "copy c:\\readme.txt\r\necho alive\r\n");
    EXPECT_FALSE(crashed(prompt));
    EXPECT_NE(prompt.output.find("File creation error"), std::string::npos);
    EXPECT_NE(prompt.output.find("alive"), std::string::npos);
    EXPECT_EQ(read_file(session.c_drive / "readme.txt"), "r");
}

// DELTREE refuses a drive's root as the path is written and the current directory, and removes
// the work directory while a drive is still substituted onto it, as ZOKI's clean-up needs.
TEST(prompt, deltree_refuses_roots_as_written_and_the_current_directory) {
    dos_session session;
    fs::create_directories(session.c_drive / "sub" / "inner");
    fs::create_directories(session.c_drive / "cur");
    session.run("subst a: c:\\sub");
    struct case_row {
        const char* line;
        const char* message;
        const char* kept;
    };
    for (const auto& row :
         {case_row{"deltree /y a:\\", "Cannot delete the root directory", "sub"},
          {"deltree /y a:\\..", "Cannot delete the root directory", "sub"},
          {"deltree /y a:\\inner\\..\\..", "Cannot delete the root directory", "sub"},
          {"deltree /y c:\\", "Cannot delete the root directory", "cur"}}) {
        auto run = session.run(row.line);
        EXPECT_NE(run.output.find(row.message), std::string::npos)
            << row.line << ": " << run.output;
        EXPECT_TRUE(fs::exists(session.c_drive / row.kept)) << row.line;
    }
    session.run("cd cur");
    for (const char* line : {"deltree /y .", "deltree /y c:\\cur", "deltree /y \\cur"}) {
        auto run = session.run(line);
        EXPECT_NE(run.output.find("Attempt to remove current directory"), std::string::npos)
            << line;
        EXPECT_TRUE(fs::exists(session.c_drive / "cur")) << line;
    }
    session.run("cd \\");
    session.run("subst a: /d");

    session.run("md c:\\dos\\kvt$$$.$$$");
    session.run("subst b: c:\\dos\\kvt$$$.$$$");
    auto run = session.run("deltree -y c:\\dos\\kvt$$$.$$$>nul");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(fs::exists(session.work_directory()));
    session.run("subst b: /d");
}

// DEL reads "*" as MS-DOS does ("*." : names without an extension) and asks before it deletes
// every file of a folder; the end of input is No.
TEST(prompt, del_matches_as_ms_dos_and_asks_before_a_whole_folder) {
    struct case_row {
        const char* line;
        const char* answer;
        std::vector<std::string> left;  // in C:\F
        bool asked;
    };
    const std::vector<std::string> all = {"a.txt", "b", "c.dat"};
    for (const auto& row : {case_row{"del f\\*", "", {"a.txt", "c.dat"}, false},
                            {"del f\\*.txt", "", {"b", "c.dat"}, false},
                            {"del f\\?.*", "", {}, false},
                            {"del f\\????????.???", "n\r\n", all, true},
                            {"del f\\*.*", "", all, true},
                            {"del f\\*.*", "n\r\n", all, true},
                            {"del f\\*.*", "y\r\n", {}, true},
                            {"del f", "", all, true},
                            {"del f", "Y\r\n", {}, true},
                            {"del f\\.", "y\r\n", {}, true}}) {
        dos_session session;
        fs::create_directories(session.c_drive / "f" / "keep");
        for (const auto& name : all) write_file(session.c_drive / "f" / name, "x");
        auto run = session.run(row.line, row.answer);
        std::vector<std::string> left = row.left;
        left.push_back("keep");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(names_in(session.c_drive / "f"), left) << row.line << " " << row.answer;
        bool asked =
            run.output.find("All files in directory will be deleted!\r\nAre you sure (Y/N)?") !=
            std::string::npos;
        EXPECT_EQ(asked, row.asked) << row.line;
    }
}

// Ctrl-C at the prompt, or while a program started from it runs, never ends the interpreter.
TEST(prompt, ctrl_c_shows_a_new_prompt) {
    dos_session session;
    int to_dos[2];
    ASSERT_EQ(::pipe(to_dos), 0);
    const fs::path output = session.root / "prompt_output";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(to_dos[0], 0);
        ::dup2(out, 1);
        ::close(to_dos[1]);
        ::chdir(session.c_drive.c_str());
        ::execl(dos_program.c_str(), "dos", nullptr);
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(to_dos[0]);
    auto shown = [&](const std::string& text) {
        return test_support::wait_until(
            [&] { return read_file(output).find(text) != std::string::npos; });
    };
    auto send = [&](const std::string& text) {
        ASSERT_GT(::write(to_dos[1], text.data(), text.size()), 0);
    };
    send("echo first\r\n");
    ASSERT_TRUE(shown("first\r\n"));
    ::kill(child, SIGINT);  // at the prompt
    ASSERT_TRUE(shown("^C\r\n"));
    send("sleep 30\r\n");
    ASSERT_TRUE(test_support::wait_until([&] {
        return test_support::command_output("pgrep -g " + std::to_string(child) + " sleep") != "";
    }));
    ::kill(-child, SIGINT);  // the whole foreground group, as a terminal sends it
    send("echo second\r\nexit\r\n");
    ASSERT_TRUE(shown("second\r\n"));
    ::close(to_dos[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << read_file(output);
}

// An unwritable machine directory: SUBST names it, the prompt says so once, and the rest runs.
TEST(prompt, an_unwritable_machine_directory_is_named_once) {
    dos_session session;
    write_file(session.root / "plain", "a file where the machine directory should be");
    const fs::path blocked = session.root / "plain" / "machine";
    ::setenv("DOSMACHINE", blocked.c_str(), 1);
    ::unsetenv("DOSSESSION");
    const std::string message =
        "Cannot write the machine directory " + blocked.string() + ": Not a directory\r\n";
    for (const char* line : {"subst e: c:\\", "subst e: /d"}) {
        EXPECT_EQ(session.run(line).output, message) << line;
    }
    EXPECT_EQ(session.run("echo kept>c:\\kept.txt").error, "");
    auto moved = session.run("md c:\\sub>nul");
    EXPECT_EQ(moved.error, "");
    moved = session.run("cd c:\\sub");
    EXPECT_EQ(moved.output, "");
    EXPECT_EQ(moved.error, message);  // the change the caller will not see
    EXPECT_EQ(read_file(session.c_drive / "kept.txt"), "kept\r\n");
    auto prompt = session.run_with({"dos"}, "exit\r\n");
    EXPECT_EQ(prompt.output.rfind(message, 0), 0U) << prompt.output;
}

// Wildcards in COPY, DIR, DELTREE and REN, with MS-DOS's meaning.
TEST(prompt, wildcards_in_copy_dir_deltree_and_ren) {
    dos_session session;
    fs::create_directories(session.c_drive / "to");
    for (const char* name : {"one.txt", "two.txt", "three.doc", "plain"}) {
        write_file(session.c_drive / name, name);
    }
    fs::create_directories(session.c_drive / "tmpa" / "x");
    fs::create_directories(session.c_drive / "tmpb");

    EXPECT_EQ(session.run("copy *.txt q:").output,
              "Invalid drive specification\r\n        0 File(s) copied\r\n");
    auto copied = session.run("copy *.txt to");
    EXPECT_EQ(copied.output, "ONE.TXT\r\nTWO.TXT\r\n        2 File(s) copied\r\n");
    EXPECT_EQ(names_in(session.c_drive / "to"), (std::vector<std::string>{"one.txt", "two.txt"}));
    session.run("copy to\\*.txt to\\*.bak");
    EXPECT_EQ(read_file(session.c_drive / "to" / "ONE.bak"), "one.txt");
    session.run("ren to\\*.bak *.old");
    EXPECT_TRUE(fs::exists(session.c_drive / "to" / "ONE.old"));
    EXPECT_TRUE(fs::exists(session.c_drive / "to" / "TWO.old"));
    EXPECT_EQ(session.run("ren plain plain.txt").status, 0);
    EXPECT_EQ(session.run("ren one.txt plain.txt").output,
              "Duplicate file name or file not found\r\n");

    auto listed = session.run("dir *.txt");
    EXPECT_NE(listed.output.find("ONE      TXT"), std::string::npos);
    EXPECT_NE(listed.output.find("PLAIN    TXT"), std::string::npos);
    EXPECT_EQ(listed.output.find("THREE"), std::string::npos);

    session.run("deltree /y tmp?");
    EXPECT_FALSE(fs::exists(session.c_drive / "tmpa"));
    EXPECT_FALSE(fs::exists(session.c_drive / "tmpb"));
    EXPECT_TRUE(fs::exists(session.c_drive / "to"));
}

// DIR line by line against a listing made by hand; the free space is masked, the serial number
// is checked for its form and for coming from the drive's host folder.
TEST(prompt, dir_lists_as_ms_dos_6_22) {
    dos_session session;
    fs::create_directories(session.c_drive / "games" / "Sub");
    write_file(session.c_drive / "games" / "readme.txt", std::string(1234, 'r'));
    write_file(session.c_drive / "games" / "big.dat", std::string(1234567, 'b'));
    write_file(session.c_drive / "games" / "rar3-vols.part1.rar", "rar");
    write_file(session.c_drive / "games" / "noext", "");
    set_time(session.c_drive / "games" / "Sub", 2026, 12, 25, 0, 5);
    set_time(session.c_drive / "games" / "readme.txt", 1994, 5, 31, 6, 22);
    set_time(session.c_drive / "games" / "big.dat", 2001, 1, 2, 12, 0);
    set_time(session.c_drive / "games" / "rar3-vols.part1.rar", 2026, 7, 8, 23, 59);
    set_time(session.c_drive / "games" / "noext", 2026, 7, 8, 13, 1);
    set_time(session.c_drive / "games", 2026, 12, 24, 18, 30);
    set_time(session.c_drive, 2026, 1, 1, 9, 5);
    const std::vector<std::string> expected = {
        "",
        " Volume in drive C has no label",
        " Volume Serial Number is ####-####",
        " Directory of C:\\GAMES",
        "",
        ".            <DIR>         12-24-26   6:30p",
        "..           <DIR>         01-01-26   9:05a",
        "BIG      DAT     1,234,567 01-02-01  12:00p",
        "NOEXT                    0 07-08-26   1:01p",
        "RAR3-V~1 RAR             3 07-08-26  11:59p",
        "README   TXT         1,234 05-31-94   6:22a",
        "SUB          <DIR>         12-25-26  12:05a",
        "        7 file(s)      1,235,804 bytes",
        "                  ############## bytes free",
    };
    auto run = session.run("dir games");
    std::istringstream lines(run.output);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty() || line.back() != '\r') << "lines end in CR LF";
        got.push_back(line.substr(0, line.size() - 1));
    }
    ASSERT_EQ(got.size(), expected.size()) << run.output;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::string pattern =
            std::regex_replace(expected[k], std::regex(R"([.\\()~$^*+?])"), R"(\$&)");
        pattern = std::regex_replace(pattern, std::regex("#{14}"), "[ 0-9,]{14,}");
        pattern = std::regex_replace(pattern, std::regex("####"), "[0-9A-F]{4}");
        EXPECT_TRUE(std::regex_match(got[k], std::regex(pattern)))
            << "line " << k << ": " << got[k];
    }
    // The same drive keeps its serial number; another host folder as C: has another.
    const std::string volume = session.run("vol").output;
    EXPECT_EQ(volume, "\r\n" + got[1] + "\r\n" + got[2] + "\r\n");

    EXPECT_EQ(session.run("dir q:").output, "Invalid drive specification\r\n");
    // A file named in full is listed with its real size, under its alias when it has one.
    auto one = session.run("dir games\\big.dat").output;
    EXPECT_NE(one.find("\r\nBIG      DAT     1,234,567 01-02-01  12:00p\r\n        1 file(s)"),
              std::string::npos)
        << one;
    EXPECT_NE(
        session.run("dir games\\rar3-vols.part1.rar").output.find("RAR3-V~1 RAR             3"),
        std::string::npos);
    auto wide = session.run("dir /w games");
    EXPECT_NE(wide.output.find("[.]             [..]            BIG.DAT         NOEXT           "
                               "RAR3-V~1.RAR\r\nREADME.TXT      [SUB]\r\n"),
              std::string::npos)
        << wide.output;
    for (int k = 0; k < 30; ++k)
        write_file(session.c_drive / "games" / ("f" + std::to_string(k)), "");
    auto paged = session.run("dir games /p", "  ");
    EXPECT_NE(
        paged.output.find("Press any key to continue . . .\r\n\r\n(continuing C:\\GAMES)\r\n"),
        std::string::npos)
        << paged.output;
    dos_session other;  // from here on every run is in the other machine
    EXPECT_NE(other.run("vol").output, volume);
}

// Names that are not 8.3 names are reached by their full name (quoted with blanks) and by the
// alias DIR shows; code page 437's letters match in either case.
TEST(prompt, long_names_are_reached_by_name_and_by_alias) {
    dos_session session;
    write_file(session.c_drive / "rar3-vols.part1.rar", "volume one");
    write_file(session.c_drive / "a b.txt", "blank");
    write_file(session.c_drive / "caf\u00e9.zip", "coffee");
    write_file(session.c_drive / "\u00fcber.txt", "over");
    struct case_row {
        const char* line;
        const char* output;
    };
    for (const auto& row : {case_row{"type rar3-vols.part1.rar", "volume one"},
                            {"type RAR3-VOLS.PART1.RAR", "volume one"},
                            {"type rar3-v~1.rar", "volume one"},
                            {"type \"a b.txt\"", "blank"},
                            {"type AB~1.TXT", "blank"},
                            {"type CAF\u00c9.ZIP", "coffee"},
                            {"type \u00dcBER.TXT", "over"}}) {
        EXPECT_EQ(session.run(row.line).output, row.output) << row.line;
    }
    auto listed = session.run("dir").output;
    for (const char* shown :
         {"RAR3-V~1 RAR", "AB~1     TXT", "CAF\u00c9     ZIP", "\u00dcBER     TXT"}) {
        EXPECT_NE(listed.find(shown), std::string::npos) << shown << "\n" << listed;
    }
    // Files coming and going leave an alias as it is, unless one clashes with it and comes
    // before it in byte order.
    write_file(session.c_drive / "rar3-vols.part2.rar", "volume two");
    write_file(session.c_drive / "RAR3-V~2.RAR", "a real name like an alias");
    EXPECT_EQ(session.run("type rar3-v~1.rar").output, "volume one");
    fs::remove(session.c_drive / "a b.txt");
    EXPECT_EQ(session.run("type rar3-v~1.rar").output, "volume one");
}

// The built-ins users reach for; DATE and TIME are never the host's programs of those names.
TEST(prompt, small_built_ins_answer_as_ms_dos_does) {
    dos_session session;
    EXPECT_EQ(session.run("ver").output,
              "\r\nMS-DOS Version 6.22 (the zokisuite DOS machine)\r\n\r\n");
    EXPECT_EQ(session.run("cls>out.txt").status, 0);
    EXPECT_EQ(read_file(session.c_drive / "out.txt"), "");
    EXPECT_TRUE(std::regex_match(
        session.run("date", "\r\n").output,
        std::regex("Current date is (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                   "[0-9]{2}-[0-9]{2}-[0-9]{4}\r\nEnter new date \\(mm-dd-yy\\): ")));
    EXPECT_TRUE(
        std::regex_match(session.run("time", "").output,
                         std::regex("Current time is [ 1][0-9]:[0-9]{2}:[0-9]{2}\\.[0-9]{2}[ap]\r\n"
                                    "Enter new time: \r\n")));
    for (const char* line : {"date +%s", "time 12:00", "DATE 01-01-99"}) {
        auto run = session.run(line);
        EXPECT_EQ(run.status, 1) << line;
        EXPECT_NE(run.output.find("cannot be set"), std::string::npos) << line;
    }
    EXPECT_NE(session.run("date", "01-01-99\r\n").output.find("cannot be set"), std::string::npos);

    auto prompt = session.run_with({"dos"}, "set zoki_test=yes please\r\nset\r\nexit\r\n");
    EXPECT_NE(prompt.output.find("\r\nZOKI_TEST=yes please\r\n"), std::string::npos);
    // With echo off neither the prompt nor the blank line after each command is shown.
    EXPECT_EQ(session.run_with({"dos"}, "echo off\r\necho\r\necho.\r\necho on\r\necho\r\nexit\r\n")
                  .output,
              "C:\\>ECHO is off\r\n\r\n\r\nC:\\>ECHO is on\r\n\r\nC:\\>\r\n");
    EXPECT_EQ(session.run("set novalue").output, "Syntax error\r\n");
}

// ZOKI's source path reaches an archive with a long name by its name and by its alias, as the
// extractor's command line carries it.
TEST(prompt, an_extractor_opens_an_archive_by_its_long_name_and_by_its_alias) {
    const fs::path sample = test_support::fixture_directory() / "zip" / "Zip.deflate.zip";
    if (!fs::exists(sample)) GTEST_SKIP() << "no shared fixtures at " << sample;
    dos_session session;
    const std::string name = "deflate.sample.part1.zip";
    fs::copy_file(sample, session.c_drive / name);
    const std::string alias = archive::short_alias(name, {});
    for (const std::string& source : {name, alias, archive::upper_case(name)}) {
        fs::remove_all(session.c_drive / "out");
        auto run = session.run("3 -d -$ -e c:\\" + source + " c:\\out");
        EXPECT_EQ(run.status, 0) << source << "\n" << run.output;
        EXPECT_TRUE(fs::is_directory(session.c_drive / "out") &&
                    !fs::is_empty(session.c_drive / "out"))
            << source << "\n"
            << run.output;
    }
}

// REN never makes a host file under a device name, which DOS could no longer reach.
TEST(prompt, ren_refuses_device_names) {
    const std::vector<std::string> files = {"a.txt", "b.txt"};
    struct case_row {
        const char* line;
        std::vector<std::string> left;  // empty: refused, the files as they were
    };
    for (const auto& row : {case_row{"ren a.txt nul", {}},
                            {"ren a.txt NUL.TXT", {}},
                            {"ren a.txt con", {}},
                            {"ren a.txt Con.Dat", {}},
                            {"ren a.txt prn", {}},
                            {"ren a.txt aux.x", {}},
                            {"ren a.txt com1", {}},
                            {"ren a.txt com4.txt", {}},
                            {"ren a.txt lpt1", {}},
                            {"ren a.txt lpt3.", {}},
                            {"ren a.txt clock$", {}},
                            {"ren *.txt nul.*", {}},
                            {"ren a.txt com5", {"b.txt", "com5"}},
                            {"ren a.txt nully", {"b.txt", "nully"}},
                            {"ren a.txt plain.", {"b.txt", "plain"}}}) {
        dos_session session;
        for (const auto& name : files) write_file(session.c_drive / name, name);
        auto run = session.run(row.line);
        if (row.left.empty()) {
            EXPECT_EQ(run.output, "Duplicate file name or file not found\r\n") << row.line;
            EXPECT_EQ(run.status, 1) << row.line;
            EXPECT_EQ(names_in(session.c_drive), files) << row.line;
        } else {
            EXPECT_EQ(run.output, "") << row.line;
            EXPECT_EQ(names_in(session.c_drive), row.left) << row.line;
        }
    }
}

// DEL takes one file name or pattern and the switch /P, which asks for each file; anything else
// on the line deletes nothing.
TEST(prompt, del_takes_one_name_and_asks_for_each_file_with_p) {
    const std::vector<std::string> all = {"a.txt", "b.txt", "c.dat"};
    struct case_row {
        const char* line;
        const char* answers;
        std::vector<std::string> left;
        const char* output;
        int status;
    };
    const std::string asked_c = "C:\\C.DAT,    Delete (Y/N)?\r\n";
    const std::string asked_ab = "C:\\A.TXT,    Delete (Y/N)?\r\nC:\\B.TXT,    Delete (Y/N)?\r\n";
    const std::string asked_all = asked_ab + asked_c;
    for (const auto& row : {
             case_row{"del /p c.dat", "n\r\n", all, asked_c.c_str(), 0},
             {"del /p c.dat", "", all, asked_c.c_str(), 0},
             {"del /P c.dat", "y\r\n", {"a.txt", "b.txt"}, asked_c.c_str(), 0},
             {"del c.dat /p", "Y\r\n", {"a.txt", "b.txt"}, asked_c.c_str(), 0},
             {"del /p *.txt", "y\r\nn\r\n", {"b.txt", "c.dat"}, asked_ab.c_str(), 0},
             {"del /p *.*", "n\r\nn\r\ny\r\n", {"a.txt", "b.txt"}, asked_all.c_str(), 0},
             {"del a.txt b.txt", "", all, "Too many parameters - B.TXT\r\n", 1},
             {"del a.txt,c.dat", "", all, "Too many parameters - C.DAT\r\n", 1},
             {"del /x a.txt", "", all, "Invalid switch - /X\r\n", 1},
             {"del a.txt /q", "", all, "Invalid switch - /Q\r\n", 1},
             {"del /p", "", all, "Required parameter missing\r\n", 1},
         }) {
        dos_session session;
        for (const auto& name : all) write_file(session.c_drive / name, name);
        auto run = session.run(row.line, row.answers);
        EXPECT_EQ(run.output, row.output) << row.line;
        EXPECT_EQ(run.status, row.status) << row.line;
        EXPECT_EQ(names_in(session.c_drive), row.left) << row.line;
    }
}

// A COPY target ending in "\" is a folder: a missing one is said so and nothing is made. A file
// copied keeps its source's date and time; files joined into one take the time of the copy.
TEST(prompt, copy_into_a_folder_that_is_not_there_makes_nothing_and_keeps_times) {
    struct case_row {
        const char* line;
        const char* output;
        std::vector<std::string> made;  // in C:, besides the sources and the folder "to"
    };
    const std::string missing = "Invalid directory\r\n        0 File(s) copied\r\n";
    for (const auto& row : {
             case_row{"copy a.txt nodir\\", missing.c_str(), {}},
             {"copy *.txt newdir\\", missing.c_str(), {}},
             {"copy a.txt c:\\nodir\\", missing.c_str(), {}},
             {"copy a.txt a.txt\\", missing.c_str(), {}},
             {"copy a.txt to\\", "        1 File(s) copied\r\n", {}},
             {"copy a.txt c.txt", "        1 File(s) copied\r\n", {"c.txt"}},
         }) {
        dos_session session;
        write_file(session.c_drive / "a.txt", "a");
        write_file(session.c_drive / "b.txt", "b");
        fs::create_directories(session.c_drive / "to");
        set_time(session.c_drive / "a.txt", 1994, 5, 31, 6, 22);
        auto run = session.run(row.line);
        EXPECT_EQ(run.output, row.output) << row.line;
        EXPECT_EQ(run.status, row.output == missing ? 1 : 0) << row.line;
        std::vector<std::string> names = {"a.txt", "b.txt", "to"};
        names.insert(names.end(), row.made.begin(), row.made.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names_in(session.c_drive), names) << row.line;
    }
    dos_session session;
    write_file(session.c_drive / "a.txt", "a");
    write_file(session.c_drive / "b.txt", "b");
    fs::create_directories(session.c_drive / "to");
    set_time(session.c_drive / "a.txt", 1994, 5, 31, 6, 22);
    set_time(session.c_drive / "b.txt", 1994, 5, 31, 6, 22);
    const auto old = fs::last_write_time(session.c_drive / "a.txt");
    session.run("copy *.txt joined.all");
    session.run("copy *.txt to");
    session.run("copy a.txt c.txt");
    EXPECT_EQ(fs::last_write_time(session.c_drive / "c.txt"), old);
    EXPECT_EQ(fs::last_write_time(session.c_drive / "to" / "a.txt"), old);
    EXPECT_EQ(fs::last_write_time(session.c_drive / "to" / "b.txt"), old);
    // Files joined are text: the target ends with DOS's end of text, Ctrl-Z.
    EXPECT_EQ(read_file(session.c_drive / "joined.all"), "ab\x1A");
    EXPECT_GT(fs::last_write_time(session.c_drive / "joined.all"), old);
}

// Output redirected onto a disk with no room left: "Insufficient disk space" on the console,
// exit code 1, and no cut file (one appended to is as it was). The full disk is /dev/full, and a
// file size limit (RLIMIT_FSIZE, which needs no root) for files on a real file system.
TEST(prompt, redirection_onto_a_full_disk_says_so_and_leaves_no_cut_file) {
    dos_session session;
    write_file(session.c_drive / "big.bin", std::string(300000, 'b'));
    write_file(session.c_drive / "kept.txt", "kept\r\n");
    ::setenv("DOSDRIVE_D", "/dev", 1);
    session.machine->reload_session();
    const std::string full = "Insufficient disk space\r\n";
    EXPECT_EQ(session.run("type big.bin > d:\\full").output, full);
    EXPECT_EQ(session.run("type big.bin > d:\\full").status, 1);
    ::unsetenv("DOSDRIVE_D");

    struct case_row {
        const char* line;
        const char* left;  // nullptr: no file "r.bin"
    };
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    for (const auto& row : {case_row{"type big.bin > r.bin", nullptr},
                            {"type big.bin >> kept.txt", nullptr},
                            {"echo small > r.bin", "small\r\n"}}) {
        rlimit limit = old_limit;
        limit.rlim_cur = 100000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        auto run = session.run(row.line);
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        EXPECT_EQ(run.output, row.left ? "" : full) << row.line;
        EXPECT_EQ(run.status, row.left ? 0 : 1) << row.line;
        EXPECT_EQ(fs::exists(session.c_drive / "r.bin"), row.left != nullptr) << row.line;
        if (row.left) {
            EXPECT_EQ(read_file(session.c_drive / "r.bin"), row.left) << row.line;
        }
        EXPECT_TRUE(read_file(session.c_drive / "kept.txt") == "kept\r\n") << row.line;
        fs::remove(session.c_drive / "r.bin");
    }
    ::signal(SIGXFSZ, old_handler);
}
