// Batch files run by the real "dos": every statement in a small script of its own, each run as
// "dos /C T tail" over a C: that holds HAVE.TXT, a second batch file SUB.BAT and a program
// FAIL that ends with exit code 3.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "machine/interpreter/tests/dos_session.h"

namespace {

using test_support::read_file;
using test_support::write_file;

std::string batch_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

TEST(batch_file, runs_every_statement_line_by_line) {
    struct case_row {
        const char* what;
        std::vector<std::string> lines;  // of T.BAT
        const char* tail;
        const char* input;
        const char* output;  // nullptr: the calls nest too deep
    };
    const std::vector<case_row> rows = {
        {"ECHO shows each line after the prompt until ECHO OFF; @ hides one",
         {"echo a", "@echo b", "echo off", "echo c"},
         "",
         "",
         "\r\nC:\\>echo a\r\na\r\nb\r\n\r\nC:\\>echo off\r\nc\r\n"},
        {"REM runs nothing", {"@echo off", "rem echo no", "echo yes"}, "", "", "yes\r\n"},
        {"PAUSE waits for a key",
         {"@echo off", "pause", "echo after"},
         "",
         "x",
         "Press any key to continue . . .\r\nafter\r\n"},
        {"GOTO jumps to a label in any case; a label is never run",
         {"@echo off", "goto There", "echo skipped", ":THERE", "echo here"},
         "",
         "",
         "here\r\n"},
        {"GOTO to a missing label ends the batch file",
         {"@echo off", "goto nowhere", "echo skipped"},
         "",
         "",
         "Label not found\r\n"},
        {"IF [NOT] EXIST, with a wildcard too",
         {"@echo off", "if exist have.txt echo a", "if exist none.txt echo b",
          "if not exist none.txt echo c", "if exist *.txt echo d", "if exist sub echo e"},
         "",
         "",
         "a\r\nc\r\nd\r\n"},
        {"IF ERRORLEVEL n: the last program's exit code is n or more; built-ins keep it",
         {"@echo off", "fail", "echo between", "if errorlevel 3 echo three",
          "if errorlevel 4 echo four", "if not errorlevel 4 echo below"},
         "",
         "",
         "between\r\nthree\r\nbelow\r\n"},
        {"IF string1==string2, case-sensitive",
         {"@echo off", "if %1==abc echo same", "if not %1==ABC echo cased",
          "if \"%2\"==\"\" echo empty", "if %1 == abc echo spaced"},
         "abc",
         "",
         "same\r\ncased\r\nempty\r\nspaced\r\n"},
        {"FOR over a set and over the files a wildcard matches",
         {"@echo off", "for %%v in (one,two three) do echo [%%v]",
          "for %%f in (*.txt) do echo %%f"},
         "",
         "",
         "[one]\r\n[two]\r\n[three]\r\nHAVE.TXT\r\n"},
        {"CALL returns to the line after",
         {"@echo off", "call sub x", "echo back"},
         "",
         "",
         "in sub x\r\nback\r\n"},
        {"another batch file without CALL ends this one",
         {"@echo off", "sub y", "echo never"},
         "",
         "",
         "in sub y\r\n"},
        {"%0-%9 and SHIFT",
         {"@echo %0 %1 %2 %3", "@shift", "@echo %0 %1 %2 [%3]"},
         "a,b c",
         "",
         "t a b c\r\na b c []\r\n"},
        {"%NAME% from the environment, %% a percent sign",
         {"@echo [%batchtestvalue%] [%BATCHTEST_UNSET%] 100%%"},
         "",
         "",
         "[v1] [] 100%\r\n"},
        {"a line's redirection",
         {"@echo off", "echo inside>out.txt", "type out.txt"},
         "",
         "",
         "inside\r\n"},
        {"IF without a command is a syntax error",
         {"@echo off", "if exist have.txt"},
         "",
         "",
         "Syntax error\r\n"},
        {"a batch file calling itself without end fails and ends",
         {"@call t", "@echo unwound"},
         "",
         "",
         nullptr},
    };
    // The machine's environment, as an interpreter hands it to the programs it starts.
    ::setenv("DOSENVIRONMENT", "BATCHTESTVALUE=v1\n", 1);
    for (const auto& row : rows) {
        dos_session session;
        write_file(session.c_drive / "have.txt", "h");
        fs::create_directories(session.c_drive / "sub");
        write_file(session.c_drive / "sub.bat", batch_text({"@echo in sub %1"}));
        write_file(session.c_drive / "fail", "#!/bin/sh\nexit 3\n");
        fs::permissions(session.c_drive / "fail", fs::perms::owner_all);
        write_file(session.c_drive / "t.bat", batch_text(row.lines));
        auto run = session.run(std::string("t ") + row.tail, row.input);
        if (row.output) {
            EXPECT_EQ(run.output, row.output) << row.what;
        } else {
            EXPECT_LT(run.status, 128) << row.what;
            EXPECT_EQ(run.output.rfind("Insufficient memory\r\n", 0), 0U) << row.what;
        }
    }
    ::unsetenv("DOSENVIRONMENT");
}

// A batch file never takes the place of one of the machine's tools, even when it has no execute
// permission (as one unpacked from an archive has none).
TEST(batch_file, one_in_c_never_replaces_an_extractor) {
    dos_session session;
    write_file(session.c_drive / "1.bat", batch_text({"@echo batch ran"}));
    write_file(session.c_drive / "mine.bat", batch_text({"@echo mine ran"}));
    EXPECT_EQ(session.run("1 x a:\\none.zip c:\\t").output.find("batch ran"), std::string::npos);
    EXPECT_EQ(session.run("mine").output, "mine ran\r\n");
    EXPECT_EQ(session.run("mine.bat").output, "mine ran\r\n");
}
