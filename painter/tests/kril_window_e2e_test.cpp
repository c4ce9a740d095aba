// KRIL in a real window: a private Xvfb display, the installed-layout binary, and xdotool as the
// user (mousedown, a pause, mouseup). It draws a horizontal line, closes a shape and fills it
// with the right button, presses Enter, and compares "vasb.usr" with the same picture drawn on
// the headless machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "graphics_screen.h"
#include "headless.h"
#include "screen_capture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its own environment changes, ended (if still running) when let go.
struct child_process {
    pid_t pid = -1;
    int exit_status = -1;

    child_process(const std::vector<std::string>& arguments, const fs::path& directory,
                  const std::vector<std::pair<std::string, std::string>>& environment,
                  const fs::path& log) {
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(output, 1);
            ::dup2(output, 2);
            const int input = ::open("/dev/null", O_RDONLY);
            ::dup2(input, 0);
            if (::chdir(directory.c_str()) != 0) ::_exit(127);
            ::unsetenv("SDL_VIDEODRIVER");
            ::unsetenv("DOSSESSION");
            ::unsetenv("COMSPEC");
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    bool running() {
        if (pid <= 0 || exit_status >= 0) return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            return false;
        }
        return true;
    }
    bool wait_for_end(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    ~child_process() {
        if (running()) {
            ::kill(pid, SIGTERM);
            if (!wait_for_end(2000ms)) {
                ::kill(pid, SIGKILL);
                wait_for_end(2000ms);
            }
        }
    }
};

struct temporary_folder {
    fs::path path;
    temporary_folder() {
        std::string pattern = (fs::temp_directory_path() / "kril_e2e.XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~temporary_folder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

std::string read_file(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The picture of the test drawn on the headless machine and laid out as KRIL saves it.
std::string expected_picture() {
    start_headless({});
    select_graphics_mode();
    fill_box(1, 1, 640, 480, 7);
    draw_box(1, 40, 240, 230, 1);
    draw_line(50, 100, 150, 100, 12);
    fill_box(60, 150, 120, 200, 2);
    static std::array<std::byte, 60004> buffer{};
    capture_rectangle(1, 40, 240, 230, buffer);
    std::string file = {'\xFD', '\x00', '\x10', '\x56', '\x00', '\x30', '\x75'};
    file.append(reinterpret_cast<const char*>(buffer.data()), 30000);
    return file;
}

}  // namespace

// A private Xvfb display with KRIL started on it in a fresh C: folder, and xdotool to act.
class kril_window : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool")) {
            GTEST_SKIP() << "Xvfb or xdotool is missing (Debian packages xvfb, xdotool)";
        }
        c_drive = folder.path / "c";
        fs::create_directories(c_drive);
        // Xvfb picks a free display number itself and writes it to the pipe.
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        server = std::make_unique<child_process>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-noreset",
                                     "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
            folder.path, std::vector<std::pair<std::string, std::string>>{},
            folder.path / "xvfb.log");
        ::close(pipe_ends[1]);
        std::string number;
        pollfd readable{pipe_ends[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&readable, 1, 10000) == 1) {
            char chunk[16];
            const ssize_t count = ::read(pipe_ends[0], chunk, sizeof chunk);
            if (count <= 0) break;
            number.append(chunk, static_cast<std::size_t>(count));
        }
        ::close(pipe_ends[0]);
        number.erase(number.find_last_not_of("\n") + 1);
        if (number.empty() || !server->running()) server.reset();
        display = ":" + number;
        ASSERT_TRUE(server) << "no Xvfb display could be started";
    }

    // Starts KRIL and waits for its window, which gets the keyboard focus.
    void start_kril() {
        kril = std::make_unique<child_process>(
            std::vector<std::string>{std::string(ZOKI_BUILD_DIRECTORY) + "/bin/kril"}, c_drive,
            std::vector<std::pair<std::string, std::string>>{
                {"DISPLAY", display},
                {"DOSDRIVE_C", c_drive.string()},
                {"DOSMACHINE", (folder.path / "machine").string()},
                // The desktop libraries a window loads (D-Bus, Mesa) keep allocations to the
                // end; the painter's own code is leak-checked headless.
                {"LSAN_OPTIONS", "detect_leaks=0"}},
            folder.path / "kril.log");
        for (int tries = 0; tries < 100 && window.empty(); ++tries) {
            FILE* pipe = ::popen(
                ("DISPLAY=" + display + " xdotool search --onlyvisible --name '^KRIL$' 2>/dev/null")
                    .c_str(),
                "r");
            std::array<char, 64> line{};
            if (pipe != nullptr && std::fgets(line.data(), line.size(), pipe) != nullptr) {
                window = std::string(line.data());
                window.erase(window.find_last_not_of("\n") + 1);
            }
            if (pipe != nullptr) ::pclose(pipe);
            if (window.empty()) std::this_thread::sleep_for(50ms);
        }
        ASSERT_FALSE(window.empty()) << read_file(folder.path / "kril.log");
        ASSERT_EQ(xdotool("windowfocus --sync " + window), 0);
        // A key typed while the painter sets up is read and dropped by set-up, as it should
        // be: give it time to reach its loop, as a user looking at the screen would.
        std::this_thread::sleep_for(1000ms);
    }

    int xdotool(const std::string& arguments) const {
        return std::system(
            ("DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1").c_str());
    }
    static void pause() { std::this_thread::sleep_for(250ms); }
    // The window is 640 x 480 at scale 1 on this screen, so window pixels are screen pixels.
    void move(int x, int y) const {
        xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        pause();
    }
    // Each key goes to the window with the focus given to it again, should the server have
    // moved it while the window was being mapped.
    void key(const std::string& name) const {
        xdotool("windowfocus --sync " + window);
        xdotool("key " + name);
        pause();
    }
    bool window_open() const { return xdotool("search --name '^KRIL$'") == 0; }

    temporary_folder folder;
    fs::path c_drive;
    std::unique_ptr<child_process> server;
    std::string display;
    std::unique_ptr<child_process> kril;
    std::string window;
};

TEST_F(kril_window, paints_fills_and_saves_through_a_real_window) {
    start_kril();
    if (HasFatalFailure()) return;
    move(50, 100);
    key("c");  // colour 12
    xdotool("mousedown 1");
    pause();
    move(150, 100);
    xdotool("mouseup 1");
    pause();

    key("2");  // colour 2: a closed shape, then a fill inside it
    move(60, 150);
    xdotool("mousedown 1");
    pause();
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{120, 150}, {120, 200}, {60, 200}, {60, 150}}) {
        move(x, y);
    }
    xdotool("mouseup 1");
    pause();
    move(90, 170);
    xdotool("mousedown 3");
    pause();
    xdotool("mouseup 3");
    pause();
    key("Return");

    ASSERT_TRUE(kril->wait_for_end(10000ms)) << "KRIL did not end after Enter";
    EXPECT_EQ(kril->exit_status, 0) << read_file(folder.path / "kril.log");
    const std::string saved = read_file(c_drive / "vasb.usr");
    ASSERT_EQ(saved.size(), 30007U);
    EXPECT_TRUE(saved == expected_picture()) << "vasb.usr differs from the expected picture";
    // The window is gone with the program.
    EXPECT_FALSE(window_open());
}

TEST_F(kril_window, a_save_that_fails_reports_in_the_window_and_closes_it_after_a_key) {
    fs::create_directories(c_drive / "vasb.usr");  // a folder where the file should go
    start_kril();
    if (HasFatalFailure()) return;
    key("Return");
    EXPECT_TRUE(kril->running()) << "the report waits for a key";
    EXPECT_TRUE(window_open());
    // The report empties the keyboard buffer after a short pause: keys typed before that are
    // dropped, so keep typing until the program ends.
    bool ended = false;
    for (int tries = 0; tries < 10 && !ended; ++tries) {
        key("x");
        ended = kril->wait_for_end(1000ms);
    }
    ASSERT_TRUE(ended) << "KRIL did not end after the report: "
                       << read_file(folder.path / "kril.log");
    EXPECT_NE(kril->exit_status, 0);
    EXPECT_FALSE(window_open());
    EXPECT_TRUE(fs::is_directory(c_drive / "vasb.usr"));
}
