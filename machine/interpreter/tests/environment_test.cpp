// SET, PATH and PROMPT on the machine's own environment: what a DOS user sees, what the
// programs the machine starts get, and the prompt's codes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <regex>

#include "machine/interpreter/tests/dos_session.h"

namespace {

using test_support::write_file;

// A session whose programs see none of an outer interpreter's environment.
struct fresh_session : dos_session {
    fresh_session() { ::unsetenv("DOSENVIRONMENT"); }
};

}  // namespace

TEST(environment, set_path_and_prompt_show_the_machine_environment_not_the_host_one) {
    fresh_session session;
    ::setenv("ENVIRONMENT_TEST_HOST", "host value", 1);
    EXPECT_EQ(session.run("set").output,
              "COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\DOS\r\nPROMPT=$P$G\r\n");
    EXPECT_EQ(session.run("path").output, "PATH=C:\\DOS\r\n");
    struct case_row {
        const char* lines;
        const char* shown;  // the output of the last line
    };
    for (const auto& row : {
             case_row{"set zz=one two\r\nset",
                      "COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\DOS\r\n"
                      "PROMPT=$P$G\r\nZZ=one two\r\n"},
             {"set path=x\r\nset prompt=\r\nset comspec=\r\nset", "PATH=x\r\n"},
             {"path c:\\tools;d:\\\r\npath", "PATH=C:\\TOOLS;D:\\\r\n"},
             {"path=c:\\x\r\npath", "PATH=C:\\X\r\n"},
             {"path ;\r\npath", "No Path\r\n"},
             {"prompt $n$g\r\nset prompt=\r\nset", "COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\DOS\r\n"},
             {"set environment_test_host=\r\nset x\r\necho %environment_test_host%.",
              "Syntax error\r\n"},
         }) {
        // With echo off the outputs of the lines follow each other.
        auto run =
            session.run_with({"dos"}, std::string("echo off\r\n") + row.lines + "\r\nexit\r\n");
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << row.lines << "\n" << run.output;
    }
    // The host's variable is the host's: the machine neither shows nor removes it.
    auto host = session.run_with(
        {"dos"}, "set environment_test_host=dos\r\nprintenv ENVIRONMENT_TEST_HOST\r\nexit\r\n");
    EXPECT_NE(host.output.find("host value\n"), std::string::npos) << host.output;
    ::unsetenv("ENVIRONMENT_TEST_HOST");
}

// The machine's PATH names DOS folders searched after the current directory, and what is set
// is handed to an interpreter the machine starts.
TEST(environment, programs_are_found_on_the_machine_path_and_get_its_environment) {
    fresh_session session;
    fs::create_directories(session.c_drive / "tools");
    write_file(session.c_drive / "tools" / "hello", "#!/bin/sh\necho hello from tools\n");
    ::chmod((session.c_drive / "tools" / "hello").c_str(), 0755);
    EXPECT_EQ(session.run("hello").output, "Bad command or file name\r\n");
    auto found = session.run_with({"dos"}, "path c:\\tools\r\nhello\r\nexit\r\n");
    EXPECT_NE(found.output.find("hello from tools\n"), std::string::npos) << found.output;

    const std::string saved_path = std::getenv("PATH");
    ::setenv("PATH", (dos_program.parent_path().string() + ":" + saved_path).c_str(), 1);
    auto nested =
        session.run_with({"dos"}, "set zz=handed down\r\npath c:\\tools\r\ndos /c set\r\nexit\r\n");
    ::setenv("PATH", saved_path.c_str(), 1);
    EXPECT_NE(nested.output.find("COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\TOOLS\r\nPROMPT=$P$G\r\n"
                                 "ZZ=handed down\r\n"),
              std::string::npos)
        << nested.output;
}

TEST(environment, the_prompt_shows_its_codes_as_ms_dos_6_22) {
    fresh_session session;
    fs::create_directories(session.c_drive / "games");
    struct case_row {
        const char* prompt;
        const char* pattern;  // the prompt shown after "cd games"
    };
    for (const auto& row : {
             case_row{"$p$g", "C:\\\\GAMES>"},
             {"$P$G", "C:\\\\GAMES>"},
             {"$n$g", "C>"},
             {"[$p]$_$$ $q$l$b$G", "\\[C:\\\\GAMES\\]\r\n\\$ =<\\|>"},
             {"$v$x:", "MS-DOS Version 6\\.22:"},
             {"$d", "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [0-9]{2}-[0-9]{2}-[0-9]{4}"},
             {"$t", "[ 12][0-9]:[0-9]{2}:[0-9]{2}\\.[0-9]{2}"},
             {"ab$h", "ab\b \b"},
             {"$e[1m", "\x1B\\[1m"},
         }) {
        auto run = session.run_with(
            {"dos"}, std::string("prompt ") + row.prompt + "\r\ncd games\r\necho end\r\n");
        // The prompt before "echo end", on the line after the one of "cd games".
        std::smatch match;
        std::string pattern = std::string("\r\n(") + row.pattern + ")end\r\n";
        EXPECT_TRUE(std::regex_search(run.output, match, std::regex(pattern))) << row.prompt << "\n"
                                                                               << run.output;
        session.run("cd \\");
    }
    auto reset = session.run_with({"dos"}, "prompt $n$g\r\nprompt\r\necho end\r\n");
    EXPECT_NE(reset.output.find("\r\nC>\r\nC:\\>end\r\n"), std::string::npos) << reset.output;
}
