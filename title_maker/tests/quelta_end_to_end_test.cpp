// The installed quelta run as a user runs it: answers piped in as UTF-8, typed into a real
// terminal in a private tmux server, and with a window display (a private Xvfb). The build is
// installed once into a temporary prefix; each test gets its own drive C: and machine directory,
// and unless it starts a display of its own, the graphics screen is drawn without a window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "test_support/files.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"
#include "test_support/tmux_server.h"
#include "test_support/wait_until.h"
#include "test_support/x_server.h"
#include "title_maker/tests/title_file.h"

namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

std::string shell_quoted(const fs::path& path) {
    return test_support::shell_quoted(path.string());
}

int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The window's system libraries (X11, D-Bus) keep allocations to the end of the process, which a
// sanitizer build would report as leaks of the program; its own leaks show in the other runs.
const std::string window_library_leaks = "ASAN_OPTIONS=detect_leaks=0 ";

// QUELTA in a pane of a private tmux server: the pane's text, a wait for a state, a line typed.
// The socket's name ends in the test's own folder's, so that a server left by an earlier run
// whose process had the same number is never taken for this one.
struct quelta_pane {
    quelta_pane(const std::string& socket, const fs::path& root)
        : server(socket + "_" + root.filename().string(), "-u -f /dev/null"),
          tmux(server.command() + " "),
          root(root) {}
    static int run(const std::string& command) { return std::system(command.c_str()); }
    bool start(const std::string& session_command) const {
        return run(tmux + "new-session -d -s quelta -x 80 -y 25 \"" + session_command + "\"") == 0;
    }
    std::string text() const {
        run(tmux + "capture-pane -p -t quelta > " + shell_quoted(root / "pane"));
        return read_file(root / "pane");
    }
    bool shows(const std::string& part) const {
        return wait_for([&] { return text().find(part) != std::string::npos; });
    }
    static bool wait_for(const std::function<bool()>& done) {
        return test_support::wait_until(done, test_support::hang_limit,
                                        std::chrono::milliseconds(50));
    }
    void type_line(const std::string& line) const {
        run(tmux + "send-keys -t quelta -l '" + line + "' && " + tmux +
            "send-keys -t quelta Enter");
    }
    void type_key(const std::string& key) const { run(tmux + "send-keys -t quelta " + key); }

    test_support::tmux_server server;
    std::string tmux;
    fs::path root;
};

class quelta_end_to_end : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_folder = std::make_unique<test_support::temporary_folder>("quelta_install");
        prefix = prefix_folder->path();
        const std::string install = "cmake --install " + shell_quoted(ZOKI_BUILD_DIRECTORY) +
                                    " --prefix " + shell_quoted(prefix) + " > /dev/null";
        ASSERT_EQ(std::system(install.c_str()), 0);
        quelta_program = prefix / "bin" / "quelta";
    }
    static void TearDownTestSuite() { prefix_folder.reset(); }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(quelta_program)) << "not installed: " << quelta_program;
        root = folder.path();
        drive_c = root / "c";
        fs::create_directories(drive_c);
        fs::create_directories(root / "machine");
    }

    // Shell words that start quelta in drive C: with this test's machine and the display (none
    // when empty).
    std::string quelta_command(const std::string& runner = "") const {
        return "cd " + shell_quoted(drive_c) + " && " + runner +
               "env -u DISPLAY -u WAYLAND_DISPLAY -u COMSPEC -u DOSSESSION -u DOSDRIVE_C " +
               (display.empty() ? "" : "DISPLAY=" + display + " " + window_library_leaks) +
               "DOSMACHINE=" + shell_quoted(root / "machine") + " " + shell_quoted(quelta_program);
    }

    // Runs quelta with the answers on its standard input; gives its exit code, keeps its output.
    // A run that waits too long (for a key no pipe can give) is ended after a while.
    int run_piped(const std::string& answers) {
        write_file(root / "answers", answers);
        const std::string command = quelta_command("timeout 15 ") + " < " +
                                    shell_quoted(root / "answers") + " > " +
                                    shell_quoted(root / "output") + " 2>&1";
        const int status = std::system(command.c_str());
        output = read_file(root / "output");
        return exit_code_of(status);
    }

    std::string title_usr() const { return read_file(drive_c / "title.usr"); }

    test_support::temporary_folder folder{"quelta_e2e"};
    fs::path root;
    fs::path drive_c;
    std::string output;
    std::string display;
    static inline std::unique_ptr<test_support::temporary_folder> prefix_folder;
    static inline fs::path prefix;
    static inline fs::path quelta_program;
};

}  // namespace

TEST_F(quelta_end_to_end, piped_answers_make_the_title_and_keep_the_old_one) {
    ASSERT_EQ(run_piped("显示汉字\n12\n"), 0) << output;
    EXPECT_NE(output.find("显示汉字? "), std::string::npos) << output;
    EXPECT_NE(output.find("色彩"), std::string::npos) << output;
    const std::string first = title_usr();
    ASSERT_EQ(first.size(), 2471U);
    EXPECT_EQ(word_at(first, 5), 2464);
    expect_title_drawn(first, 4, 12);
    EXPECT_FALSE(fs::exists(drive_c / "title.old"));

    ASSERT_EQ(run_piped("\"汉字\"\n&H9\n"), 0) << output;
    EXPECT_EQ(read_file(drive_c / "title.old"), first);
    expect_title_drawn(title_usr(), 2, 9);
}

TEST_F(quelta_end_to_end, piped_answers_that_are_refused_are_asked_again) {
    // A comma, a character GB2312 cannot hold, then a good title; a word, then a colour.
    ASSERT_EQ(run_piped("汉,字\n汉€\n汉字\nred\n7.5\n"), 0) << output;
    std::size_t redo = 0;
    for (std::size_t at = output.find("Redo from start"); at != std::string::npos;
         at = output.find("Redo from start", at + 1)) {
        ++redo;
    }
    EXPECT_EQ(redo, 3U) << output;
    expect_title_drawn(title_usr(), 2, 8);
}

TEST_F(quelta_end_to_end, answers_that_end_too_soon_stop_without_a_title) {
    // The failure report comes on a line of its own, and the end of the input is the key that
    // ends it.
    EXPECT_EQ(run_piped("汉字\n"), 1);
    EXPECT_NE(output.find("显示汉字? 汉字\n色彩\nInput past end of file"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Hit any key to return to system"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(drive_c / "title.usr"));
}

TEST_F(quelta_end_to_end, typed_in_a_real_terminal) {
    const quelta_pane pane("quelta_e2e_" + std::to_string(getpid()), root);
    ASSERT_TRUE(
        pane.start(quelta_command() + "; echo \\$? > " + shell_quoted(root / "rc") + "; sleep 60"));
    EXPECT_TRUE(pane.shows("显示汉字?")) << pane.text();
    pane.type_line("显示汉字");
    EXPECT_TRUE(pane.shows("色彩")) << pane.text();
    pane.type_line("14");
    // The shell creates the file before it writes the code into it.
    EXPECT_TRUE(pane.wait_for([&] { return !read_file(root / "rc").empty(); })) << pane.text();
    const std::string screen = pane.text();
    EXPECT_EQ(read_file(root / "rc"), "0\n") << screen;
    EXPECT_NE(screen.find("显示汉字? 显示汉字"), std::string::npos) << screen;  // echoed in place
    const std::string title = title_usr();
    ASSERT_EQ(title.size(), 2471U) << screen;
    expect_title_drawn(title, 4, 14);
}

TEST_F(quelta_end_to_end, with_a_window_the_title_is_the_same_as_without) {
    ASSERT_EQ(run_piped("显示汉字\n10\n"), 0) << output;
    const std::string without_window = title_usr();
    test_support::x_server server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    display = server.display();
    ASSERT_EQ(run_piped("显示汉字\n10\n"), 0) << output;
    EXPECT_EQ(title_usr(), without_window);
    EXPECT_EQ(read_file(drive_c / "title.old"), without_window);
}

TEST_F(quelta_end_to_end, a_failure_after_drawing_is_reported_without_a_window_and_ends) {
    // With no window the graphics screen is unseen, so the report must reach the output; the
    // end of the piped input is the key that ends it.
    struct case_row {
        const char* answers;
        bool title_usr_is_a_folder;  // the save cannot create the file
        const char* message;
    };
    for (const case_row& row : {case_row{"汉字\n16\n", false, "Illegal function call"},
                                case_row{"汉字\n3\n", true, "Path/File access error"}}) {
        SCOPED_TRACE(row.message);
        fs::remove_all(drive_c / "title.usr");
        if (row.title_usr_is_a_folder) fs::create_directory(drive_c / "title.usr");
        EXPECT_EQ(run_piped(row.answers), 1) << output;
        const std::size_t message = output.find(row.message);
        ASSERT_NE(message, std::string::npos) << output;
        EXPECT_NE(output.find("\nHit any key to return to system", message), std::string::npos)
            << output;
        EXPECT_NE(output.find("the graphics screen is drawn without a window"), std::string::npos)
            << output;
        EXPECT_FALSE(fs::is_regular_file(drive_c / "title.usr"));
    }
}

TEST_F(quelta_end_to_end, a_failure_after_drawing_is_shown_in_the_terminal_before_the_key) {
    // Without a window, and with one (the report is in the window and in the terminal, where a
    // key ends it and nothing typed is left for the shell).
    for (const bool with_window : {false, true}) {
        SCOPED_TRACE(with_window ? "with a window" : "without a window");
        std::unique_ptr<test_support::x_server> x_server;
        display.clear();
        if (with_window) {
            x_server = std::make_unique<test_support::x_server>();
            if (x_server->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
            display = x_server->display();
        }
        fs::remove(root / "rc");
        fs::remove(root / "left");
        const quelta_pane pane(
            "quelta_e2e_failure_" + std::to_string(getpid()) + (with_window ? "w" : ""), root);
        ASSERT_TRUE(pane.start(quelta_command() + "; echo \\$? > " + shell_quoted(root / "rc") +
                               "; read -t 1 -r rest; echo \\[\\$rest] > " +
                               shell_quoted(root / "left") + "; sleep 60"));
        ASSERT_TRUE(pane.shows("显示汉字?")) << pane.text();
        pane.type_line("汉字");
        ASSERT_TRUE(pane.shows("色彩")) << pane.text();
        pane.type_line("15.5");
        EXPECT_TRUE(pane.wait_for([&] {
            const std::string screen = pane.text();
            return screen.find("Illegal function call") != std::string::npos &&
                   screen.find("Hit any key to return to system") != std::string::npos;
        })) << pane.text();
        EXPECT_FALSE(fs::exists(root / "rc")) << "ended before a key was pressed";
        // Keys typed in the report's short pause are dropped, and nothing shows when it is
        // over: type again until QUELTA ends, as a user would. A key is typed again only after a
        // long wait for the end: one typed while a loaded machine is still ending QUELTA would
        // reach the shell, where the check below finds it.
        ASSERT_TRUE(pane.wait_for([&] {
            pane.type_key("x");
            test_support::wait_until([&] { return !read_file(root / "rc").empty(); },
                                     std::chrono::seconds(10));
            return !read_file(root / "rc").empty();
        })) << pane.text();
        EXPECT_EQ(read_file(root / "rc"), "1\n") << pane.text();
        ASSERT_TRUE(pane.wait_for([&] { return !read_file(root / "left").empty(); }))
            << pane.text();
        EXPECT_EQ(read_file(root / "left"), "[]\n") << "typed keys reached the shell";
    }
}
