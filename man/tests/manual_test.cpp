// The manual: each program's page installed in share/man/man1 and read by groff without a
// warning, and the command lines the pages describe answered as they say (the host-side tools'
// --help and --version, "dos /?" as COMMAND.COM has it, and a "/?" in a line run by "dos /C"
// left to that line).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::command_output;
using test_support::shell_quoted;

const std::vector<std::string> programs = {"zoki", "kril", "quelta", "dos", "usrview", "dosunpack"};

TEST(manual, every_program_has_its_page_installed_and_read_without_warnings) {
    if (!test_support::have_program("groff")) GTEST_SKIP() << "groff is not installed";
    test_support::temporary_folder prefix{"manual"};
    const std::string installed =
        command_output(shell_quoted(ZOKI_CMAKE_COMMAND) + " --install " +
                       shell_quoted(test_support::build_directory().string()) + " --prefix " +
                       shell_quoted(prefix.path().string()) + " 2>&1; echo EXIT=$?");
    ASSERT_NE(installed.find("EXIT=0"), std::string::npos) << installed;
    for (const auto& program : programs) {
        SCOPED_TRACE(program);
        const fs::path page = prefix.path() / "share" / "man" / "man1" / (program + ".1.gz");
        ASSERT_TRUE(fs::exists(page));
        EXPECT_TRUE(fs::exists(prefix.path() / "bin" / program))
            << "a page for a program installed";
        EXPECT_EQ(command_output("zcat " + shell_quoted(page.string()) +
                                 " | groff -man -Tutf8 -ww -z 2>&1"),
                  "");
        const std::string text = command_output("zcat " + shell_quoted(page.string()) +
                                                " | groff -man -Tascii -P-cbou 2>&1");
        // The page's name line starts with the program it is about.
        EXPECT_NE(text.find("NAME\n       " + program + " "), std::string::npos) << text;
        EXPECT_NE(text.find("SYNOPSIS"), std::string::npos);
    }
}

TEST(manual, host_side_options_are_answered_as_the_pages_say) {
    const fs::path bin = test_support::build_directory() / "bin";
    struct case_ {
        std::string program;
        std::vector<std::string> arguments;
        std::string starts;  // how the output begins
        std::string holds;   // and something it holds
    };
    const std::vector<case_> cases = {
        {"dos", {"--help"}, "Usage: dos [/C LINE]\n", "  --version   show the version and end\n"},
        {"dos", {"--version"}, "dos (zokisuite) ", "\n"},
        {"dos",
         {"/?"},
         "Starts the machine's command interpreter.\r\n\r\nDOS [/C command]\r\n",
         "  /C command      "},
        {"usrview", {"--help"}, "Usage: usrview [--scale N] FILE\n", "  --scale N   "},
        {"usrview", {"--version"}, "usrview (zokisuite) ", "\n"},
        {"dosunpack", {"--help"}, "Usage: dosunpack [options] PATH... -o DEST\n", "  --list  "},
        {"dosunpack", {"--version"}, "dosunpack (zokisuite) ", "\n"},
    };
    test_support::temporary_folder folder{"manual"};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.program + " " + test.arguments.front());
        const auto result =
            test_support::run_program((bin / test.program).string(), test.arguments, folder.path());
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_TRUE(result.output.starts_with(test.starts)) << result.output;
        EXPECT_NE(result.output.find(test.holds), std::string::npos) << result.output;
    }
    // The version is the suite's, one line.
    const auto version = test_support::run_program((bin / "dos").string(), {"--version"});
    EXPECT_EQ(version.output.find('\n'), version.output.size() - 1) << version.output;
}

TEST(manual, a_switch_inside_a_line_run_by_dos_belongs_to_that_line) {
    test_support::temporary_folder folder{"manual"};
    fs::create_directories(folder.path() / "c");
    // "/?" as dos's own first argument is dos's usage; in a line it goes to the command, which
    // shows its own.
    const auto echoed = test_support::run_dos_line("echo /?", folder.path() / "c");
    EXPECT_NE(echoed.output.find("\r\n  ECHO [ON | OFF]\r\n"), std::string::npos) << echoed.output;
    EXPECT_EQ(echoed.output.find("Starts the machine's command interpreter"), std::string::npos);
}

}  // namespace
