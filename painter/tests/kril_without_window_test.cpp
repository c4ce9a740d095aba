// KRIL started where no window can be opened: it says why on the standard error and ends with a
// non-zero code before it takes the terminal (nothing written on the standard output), while
// "/?" still shows its usage lines there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "test_support/files.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

struct run_result {
    int exit_code = -1;
    std::string output;
    std::string errors;
};

using test_support::read_file;
using test_support::shell_quoted;

// Runs kril with no display named, in a fresh folder, input from /dev/null.
run_result run_kril(const std::string& arguments) {
    const test_support::temporary_folder temporary("kril_nowindow");
    const fs::path& folder = temporary.path();
    const std::string command =
        "cd " + shell_quoted(folder.string()) +
        " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DOSDRIVE_C=. "
        "DOSMACHINE=machine " +
        shell_quoted(std::string(ZOKI_BUILD_DIRECTORY) + "/bin/kril") + " " + arguments +
        " </dev/null >out 2>err";
    run_result result;
    const int status = std::system(command.c_str());
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = read_file(folder / "out");
    result.errors = read_file(folder / "err");
    return result;
}

}  // namespace

TEST(kril_without_window, says_it_needs_a_window_and_ends_before_taking_the_terminal) {
    const run_result result = run_kril("");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.errors.find("kril: cannot paint without a window"), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("drawn without a window"), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
}

TEST(kril_without_window, the_usage_lines_need_no_window) {
    const run_result result = run_kril("/?");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("Usage:KRIL <ENTER>"), std::string::npos) << result.output;
}
