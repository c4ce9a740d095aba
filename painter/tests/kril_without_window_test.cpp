// KRIL started where no window can be opened: it says why on the standard error and ends with a
// non-zero code before it takes the terminal (nothing written on the standard output), while
// "/?" still shows its usage lines there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/tests/end_to_end_support.h"

namespace fs = std::filesystem;

namespace {

struct run_result {
    int exit_code = -1;
    std::string output;
    std::string errors;
};

std::string contents(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Runs kril with no display named, in a fresh folder, input from /dev/null.
run_result run_kril(const std::string& arguments) {
    std::string pattern = (fs::temp_directory_path() / "kril_nowindow.XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    const std::string command =
        "cd " + end_to_end::shell_quoted(folder.string()) +
        " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DOSDRIVE_C=. "
        "DOSMACHINE=machine " +
        end_to_end::shell_quoted(std::string(ZOKI_BUILD_DIRECTORY) + "/bin/kril") + " " +
        arguments + " </dev/null >out 2>err";
    run_result result;
    const int status = std::system(command.c_str());
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = contents(folder / "out");
    result.errors = contents(folder / "err");
    std::error_code error;
    fs::remove_all(folder, error);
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
