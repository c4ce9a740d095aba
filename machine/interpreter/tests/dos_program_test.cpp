// The real "dos" program on a temporary C: and machine directory, run as a program runs it: each
// command line in a process of its own, all of them in the caller's session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "machine/dos/dos_machine.h"
#include "machine/interpreter/host_process.h"
#include "machine/interpreter/tests/dos_session.h"
#include "test_support/files.h"
#include "test_support/temporary_machine.h"

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::write_file;

}  // namespace

// Every command line the programs run, in the order a ZOKI start and a Virtual Disk extraction
// run them, with what the caller relies on afterwards.
TEST(dos_program, runs_every_command_line_the_programs_use) {
    dos_session session;
    fs::create_directories(session.root / "d");
    ::setenv("DOSDRIVE_D", (session.root / "d").c_str(), 1);
    session.machine->reload_session();
    // A picture holds any byte: the backup never stops at a Ctrl-Z (0x1A) or a NUL.
    const std::string picture("pic\x1Atu\0re\r\n\x1A", 11);
    write_file(session.c_drive / "vasb.usr", picture);

    struct step {
        std::string line;
        std::function<void(const run_output&)> check;
    };
    auto& machine = *session.machine;
    const fs::path work = session.work_directory();
    const std::vector<step> steps = {
        {"d:", [&](const run_output&) { EXPECT_EQ(machine.current_drive(), 'D'); }},
        {"c:", [&](const run_output&) { EXPECT_EQ(machine.current_drive(), 'C'); }},
        {"subst e: c:\\", [&](const run_output& run) { EXPECT_EQ(run.output, ""); }},
        {"subst>suba",
         [&](const run_output&) {
             EXPECT_EQ(read_file(session.c_drive / "suba"), "E: => C:\\\r\n");
         }},
        {"subst a: /d>nul", [&](const run_output& run) { EXPECT_EQ(run.output + run.error, ""); }},
        {"subst a: /d",
         [&](const run_output& run) { EXPECT_EQ(run.output, "Invalid parameter - a:\r\n"); }},
        {"subst e: /d", [&](const run_output&) { EXPECT_FALSE(machine.drive_exists('E')); }},
        {"deltree -y c:\\dos\\kvt$$$.$$$>nul",
         [&](const run_output& run) {
             EXPECT_EQ(run.status, 0);
             EXPECT_EQ(run.error, "");
         }},
        {"cd c:\\dos\\kvt$$$.$$$",
         [&](const run_output& run) {
             EXPECT_EQ(run.output, "Invalid directory\r\n");
             EXPECT_EQ(machine.current_directory('C'), "C:\\");
         }},
        {"md c:\\dos\\kvt$$$.$$$", [&](const run_output&) { EXPECT_TRUE(fs::is_directory(work)); }},
        {"cd c:\\dos\\kvt$$$.$$$>nul",
         [&](const run_output& run) {
             EXPECT_EQ(run.output + run.error, "");
             EXPECT_EQ(machine.current_directory('C'), "C:\\DOS\\KVT$$$.$$$");
         }},
        {"cd>dir",
         [&](const run_output&) { EXPECT_EQ(read_file(work / "dir"), "C:\\DOS\\KVT$$$.$$$\r\n"); }},
        {"subst a: c:\\dos\\kvt$$$.$$$>nul",
         [&](const run_output&) {
             auto listed = machine.substitutions();
             ASSERT_EQ(listed.size(), 1U);
             EXPECT_EQ(listed[0].drive, 'A');
             EXPECT_EQ(listed[0].target, "C:\\DOS\\KVT$$$.$$$");
         }},
        {"cd \\", [&](const run_output&) { EXPECT_EQ(machine.current_directory('C'), "C:\\"); }},
        {"subst>suba",
         [&](const run_output&) {
             EXPECT_EQ(read_file(session.c_drive / "suba"), "A: => C:\\DOS\\KVT$$$.$$$\r\n");
         }},
        {"subst a: /d>nul",
         [&](const run_output&) { EXPECT_TRUE(machine.substitutions().empty()); }},
        {"deltree -y c:\\dos\\kvt$$$.$$$>nul",
         [&](const run_output& run) {
             EXPECT_EQ(run.output, "");
             EXPECT_FALSE(fs::exists(work));
         }},
        {"copy vasb.usr vasb.old>nul",
         [&](const run_output& run) {
             EXPECT_EQ(run.output, "");
             EXPECT_EQ(read_file(session.c_drive / "vasb.old"), picture);
         }},
        {"copy title.usr title.old>nul",
         [&](const run_output& run) {
             EXPECT_EQ(run.output + run.error, "");
             EXPECT_FALSE(fs::exists(session.c_drive / "title.old"));
         }},
        {"copy title.usr title.old",
         [&](const run_output& run) {
             EXPECT_EQ(run.output, "File not found - TITLE.USR\r\n        0 File(s) copied\r\n");
         }},
        {"copy vasb.usr VASB.OLD",
         [&](const run_output& run) { EXPECT_EQ(run.output, "        1 File(s) copied\r\n"); }},
        {"copy vasb.usr vasb.old>nul",
         [&](const run_output& run) {
             EXPECT_EQ(run.output, "");
             EXPECT_EQ(read_file(session.c_drive / "vasb.old"), picture);
         }},
        {"md c:\\dos\\kvt$$$.$$$", [&](const run_output&) { EXPECT_TRUE(fs::is_directory(work)); }},
        {"subst b: c:\\dos\\kvt$$$.$$$>nul",
         [&](const run_output& run) {
             EXPECT_EQ(run.output, "");
             EXPECT_TRUE(machine.drive_exists('B'));
         }},
        {"subst>suba",
         [&](const run_output&) {
             EXPECT_EQ(read_file(session.c_drive / "suba"), "B: => C:\\DOS\\KVT$$$.$$$\r\n");
         }},
        {"subst b: /d>nul",
         [&](const run_output& run) {
             EXPECT_EQ(run.output, "");
             EXPECT_TRUE(machine.substitutions().empty());
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        step.check(session.run(step.line));
    }
    ::unsetenv("DOSDRIVE_D");
}

TEST(dos_program, finds_its_tools_then_the_current_directory_then_the_host_path) {
    dos_session session;
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n";
    write_file(session.c_drive / "mine", script);
    fs::permissions(session.c_drive / "mine", fs::perms::owner_all);
    // Files an archive might unpack under the extractors' names never run in their place.
    for (const char* own : {"3", "3.BAT", "4.com"}) {
        write_file(session.c_drive / own, script);
        fs::permissions(session.c_drive / own, fs::perms::owner_all);
    }
    fs::create_directories(session.root / "bin");
    write_file(session.root / "bin" / "tool.exe", script);
    fs::permissions(session.root / "bin" / "tool.exe", fs::perms::owner_all);
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((session.root / "bin").string() + ":" + path).c_str(), 1);

    EXPECT_EQ(session.run("mine -d -$ -e a:\\x.zip  c:\\t").output,
              "[-d][-$][-e][a:\\x.zip][c:\\t]");
    // A name written with a trailing dot and no extension is searched as the bare name.
    for (const char* line : {"3 -d -$ -e a:\\x.zip c:\\t", "4 x a:\\x.arj c:\\t",
                             "3. -d -$ -e a:\\x.zip c:\\t", "4. x a:\\x.arj c:\\t"}) {
        auto run = session.run(line);
        EXPECT_EQ(run.output.find("[x]"), std::string::npos) << line;
        EXPECT_EQ(run.output.find("[-d]"), std::string::npos) << line;
        EXPECT_EQ(run.output.rfind("Error: a:\\x.", 0), 0U) << line << ": " << run.output;
    }
    EXPECT_EQ(session.run("mine. x").output, "[x]");
    // Double quotes keep blanks in a word and are dropped, as a DOS program reads its tail.
    EXPECT_EQ(session.run("mine \"a  b.zip\" c \"\" d\"e f\"").output, "[a  b.zip][c][][de f]");
    EXPECT_EQ(session.run("TOOL x>out").output, "");
    EXPECT_EQ(read_file(session.c_drive / "out"), "[x]");
    auto missing = session.run("9 x");
    EXPECT_EQ(missing.output, "Bad command or file name\r\n");
    EXPECT_NE(missing.status, 0);
    ::setenv("PATH", path.c_str(), 1);
}

TEST(dos_program, deltree_removes_links_but_never_what_they_point_at) {
    dos_session session;
    fs::create_directories(session.root / "outside" / "keep");
    write_file(session.root / "outside" / "keep" / "precious", "p");
    fs::create_directories(session.c_drive / "tree" / "sub");
    write_file(session.c_drive / "tree" / "sub" / "file", "f");
    fs::create_directory_symlink(session.root / "outside",
                                 session.c_drive / "tree" / "sub" / "link");
    fs::create_directory_symlink(session.root / "outside", session.c_drive / "toplink");

    auto run = session.run("deltree -y c:\\tree");
    EXPECT_EQ(run.output, "Deleting c:\\tree...\r\n");
    EXPECT_FALSE(fs::exists(session.c_drive / "tree"));
    session.run("deltree /Y toplink>nul");
    EXPECT_FALSE(fs::is_symlink(session.c_drive / "toplink"));
    EXPECT_EQ(read_file(session.root / "outside" / "keep" / "precious"), "p");

    fs::create_directories(session.c_drive / "asked");
    session.run("deltree asked>nul", "n\r\n");
    EXPECT_TRUE(fs::exists(session.c_drive / "asked"));
    session.run("deltree asked>nul", "y\r\n");
    EXPECT_FALSE(fs::exists(session.c_drive / "asked"));
    EXPECT_EQ(session.run("deltree -y c:\\").status, 1);
    EXPECT_TRUE(fs::exists(session.c_drive));
}

TEST(dos_program, built_in_commands_answer_as_ms_dos_does) {
    const std::string unknown_drive_line = "Invalid drive specification\r\n";
    dos_session session;
    fs::create_directories(session.c_drive / "Games");
    struct case_row {
        const char* line;
        const char* output;
        const char* error;
    };
    for (const auto& row : {
             case_row{"q:", unknown_drive_line.c_str(), ""},
             {"cd q:", unknown_drive_line.c_str(), ""},
             {"vol q:", unknown_drive_line.c_str(), ""},
             {"cd games", "", ""},
             {"cd", "C:\\GAMES\r\n", ""},
             {"cd c:", "C:\\GAMES\r\n", ""},
             {"cd ..", "", ""},
             {"subst e: c:\\nowhere", "Path not found - c:\\nowhere\r\n", ""},
             {"subst c: c:\\games", "Invalid parameter - c:\r\n", ""},
             {"subst [: c:\\games", "Invalid parameter - [:\r\n", ""},
             {"subst g: g:\\", "Invalid parameter - g:\r\n", ""},
             {"subst g: /d", "Invalid parameter - g:\r\n", ""},
             {"subst g: games", "", ""},
             {"subst g: c:\\", "Invalid parameter - g:\r\n", ""},
             {"subst", "G: => C:\\GAMES\r\n", ""},
             {"cd g:\\..", "", ""},
             {"cd g:", "G:\\\r\n", ""},
             {"echo hello  world", "hello  world\r\n", ""},
             {"echo.", "\r\n", ""},
             {"echo hi>nul.txt", "", ""},
             {"echo a>x.txt", "", ""},
             {"echo b>>X.TXT", "", ""},
             {"type x.txt", "a\r\nb\r\n", ""},
             {"type nothing", "File not found - NOTHING\r\n", ""},
             {"del x.txt", "", ""},
             {"del x.txt", "File not found\r\n", ""},
             {"md games", "Unable to create directory\r\n", ""},
             {"md", "Required parameter missing\r\n", ""},
             {"rd", "Required parameter missing\r\n", ""},
             {"del", "Required parameter missing\r\n", ""},
             {"type", "Required parameter missing\r\n", ""},
             {"deltree -y", "Required parameter missing\r\n", ""},
             {"dir >", "Syntax error\r\n", ""},
             {"echo x >c:\\missing\\y", "File creation error\r\n", ""},
             {"type <missing", "File not found\r\n", ""},
             {"foo", "Bad command or file name\r\n", ""},
         }) {
        auto run = session.run(row.line);
        EXPECT_EQ(run.output, row.output) << row.line;
        EXPECT_EQ(run.error, row.error) << row.line;
    }
    EXPECT_FALSE(fs::exists(session.c_drive / "nul.txt"));
    EXPECT_TRUE(fs::is_empty(session.c_drive / "Games"));
}

TEST(dos_program, substitutions_from_concurrent_processes_all_survive) {
    dos_session session;
    const std::string drives = "FGHIJKLMNOPQ";
    std::vector<pid_t> children;
    for (char drive : drives) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            std::string line = std::string("subst ") + drive + ": c:\\";
            ::execl(dos_program.c_str(), "dos", "/C", line.c_str(), nullptr);
            ::_exit(127);
        }
        children.push_back(child);
    }
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    std::string expected;
    for (char drive : drives) expected += std::string(1, drive) + ": => C:\\\r\n";
    EXPECT_EQ(session.run("subst").output, expected);
}

TEST(dos_program, alone_it_prompts_with_the_current_directory_until_exit) {
    dos_session session;
    fs::create_directories(session.c_drive / "games");
    auto run = session.run_with({"dos"}, "cd games\r\ncd\r\nexit\r\necho not run\r\n");
    EXPECT_EQ(run.output, "C:\\>\r\nC:\\GAMES>C:\\GAMES\r\n\r\nC:\\GAMES>\r\n");
    EXPECT_EQ(session.machine->current_directory('C'), "C:\\GAMES");
    EXPECT_EQ(session.run_with({"dos"}, "").output, "C:\\GAMES>\r\n");
}

TEST(dos_program, an_argument_it_does_not_know_is_a_usage_error) {
    dos_session session;
    struct case_row {
        std::vector<std::string> arguments;
        std::string said;  // the first line on the standard error
    };
    for (const auto& row : {
             case_row{{"dos", "--bogus"}, "dos: unknown option --bogus\n"},
             {{"dos", "-C", "ver"}, "dos: unknown option -C\n"},
             {{"dos", "/K", "ver"}, "dos: unknown option /K\n"},
             {{"dos", "foo"}, "dos: unexpected argument foo (a line to run goes after /C)\n"},
         }) {
        SCOPED_TRACE(row.arguments[1]);
        // Were a prompt started, it would run the line and show its prompt.
        const auto run = session.run_with(row.arguments, "echo prompt started\r\nexit\r\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.error,
                  row.said + "Usage: dos [/C LINE]\n       dos --help | --version | /?\n");
    }
    // What it knows goes on as before.
    EXPECT_EQ(session.run_with({"dos", "/c", "echo one"}, "").output, "one\r\n");
    EXPECT_EQ(session.run_with({"dos", "/Cecho two"}, "").output, "two\r\n");
}
