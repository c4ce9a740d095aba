// KRIL in a real window: a private Xvfb display, the installed-layout binary, and xdotool as the
// user, who looks at the window (the display's frame buffer file) before each next action. It
// draws a horizontal line, closes a shape and fills it with the right button, presses Enter, and
// compares "vasb.usr" with the same picture drawn on the headless machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "picture/screen_capture.h"
#include "platform/graphics_screen.h"
#include "platform/testing/headless.h"
#include "platform/text_screen.h"
#include "test_support/files.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"
#include "test_support/wait_until.h"
#include "test_support/x_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::have_program;
using test_support::read_file;
using test_support::wait_until;

// The colour the window shows for a VGA colour number, 0xFFRRGGBB: bit 0 blue, bit 1 green,
// bit 2 red at two thirds (0xAA), bit 3 adding a third (0x55) to all three; colour 6 is brown
// (its green at one third).
std::uint32_t vga_colour(int colour) {
    const std::uint32_t bright = (colour & 8) ? 0x55 : 0;
    const std::uint32_t red = ((colour & 4) ? 0xAA : 0) + bright;
    const std::uint32_t green = colour == 6 ? 0x55 : ((colour & 2) ? 0xAA : 0) + bright;
    const std::uint32_t blue = ((colour & 1) ? 0xAA : 0) + bright;
    return 0xFF000000 | red << 16 | green << 8 | blue;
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

// The painter's position readout for a pointer at (x, y) as the headless machine draws it: the
// colour of each pixel of the cells it writes, row by row, and the width of those cells, up to
// the right edge of the frame around the readout (x = 639), which the next pass draws over it.
struct readout_picture {
    int width = 0;
    std::vector<int> colours;
};

readout_picture expected_readout(int x, int y) {
    start_headless({});
    select_graphics_mode();
    set_colours(12, keep_colour);
    locate(2, 70);
    write_number(x);
    write_text(" ");
    write_number(y);
    readout_picture picture;
    picture.width = std::min(8 * (cursor_column() - 70), 639 - 69 * 8);
    for (int row = 16; row < 32; ++row) {
        for (int column = 69 * 8; column < 69 * 8 + picture.width; ++column) {
            picture.colours.push_back(read_pixel(column, row));
        }
    }
    return picture;
}

// The display's screen as Xvfb keeps it in its frame buffer file (-fbdir), in XWD layout: a
// header of big-endian 32-bit words (its size first; bits per pixel at word 11, bytes per line at
// word 12, colour map entries at word 19), the colour map (12 bytes an entry), then the rows of
// pixels, 32 bits each, least significant byte first.
struct screen_image {
    std::string bytes;
    std::uint32_t word(int index) const {
        std::uint32_t value = 0;
        for (int at = 0; at < 4; ++at) {
            value = value << 8 | static_cast<std::uint8_t>(bytes[4 * index + at]);
        }
        return value;
    }
    // 0xFFRRGGBB, or 0 when the file does not hold the pixel.
    std::uint32_t pixel(int x, int y) const {
        if (bytes.size() < 100 || word(11) != 32) return 0;
        const std::size_t at = word(0) + 12 * std::size_t{word(19)} +
                               std::size_t{word(12)} * static_cast<std::size_t>(y) +
                               4 * static_cast<std::size_t>(x);
        if (x < 0 || y < 0 || at + 4 > bytes.size()) return 0;
        std::uint32_t value = 0xFF000000;
        for (int byte = 2; byte >= 0; --byte) {
            value |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + byte])} << (8 * byte);
        }
        return value;
    }
};

}  // namespace

// A private Xvfb display with KRIL started on it in a fresh C: folder, and xdotool to act.
class kril_window : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool")) {
            GTEST_SKIP() << "Xvfb or xdotool is missing (Debian packages xvfb, xdotool)";
        }
        c_drive = folder.path() / "c";
        fs::create_directories(c_drive);
        start_server("1024x768x24");
    }
    // The screen is kept in the folder, where screen_image reads it.
    void start_server(const std::string& screen) {
        server.reset();
        server = std::make_unique<test_support::x_server>(folder.path(), folder.path() / "xvfb.log",
                                                          screen);
        display = server->display();
        ASSERT_FALSE(display.empty()) << "no Xvfb display could be started";
    }
    std::pair<int, int> window_size() const {
        const std::string geometry = xdotool_output("getwindowgeometry --shell " + window);
        int width = 0;
        int height = 0;
        const auto at = geometry.find("WIDTH=");
        if (at == std::string::npos ||
            std::sscanf(geometry.c_str() + at, "WIDTH=%d\nHEIGHT=%d", &width, &height) != 2) {
            return {0, 0};
        }
        return {width, height};
    }

    // Starts KRIL, waits for its window, gives it the keyboard focus, and waits until the
    // painting loop shows its first colour in the swatch: a key typed before that is read and
    // dropped by set-up, as it should be.
    void start_kril(int swatch_x = 10, int swatch_y = 10) {
        kril = std::make_unique<child_process>(
            std::vector<std::string>{std::string(ZOKI_BUILD_DIRECTORY) + "/bin/kril"}, c_drive,
            std::vector<std::pair<std::string, std::string>>{
                {"DISPLAY", display},
                {"DOSDRIVE_C", c_drive.string()},
                {"DOSMACHINE", (folder.path() / "machine").string()},
                // The desktop libraries a window loads (D-Bus, Mesa) keep allocations to the
                // end; the painter's own code is leak-checked headless.
                {"LSAN_OPTIONS", "detect_leaks=0"}},
            folder.path() / "kril.log");
        // The window is there once it is found mapped, its place can be read and it takes the
        // focus; each is tried again until then (a loaded server answers late).
        std::string geometry;
        const bool ready = wait_until([&] {
            if (!kril->running()) return true;
            window = xdotool_output("search --onlyvisible --name '^KRIL$'");
            window.erase(window.find_first_of('\n') == std::string::npos ? window.size()
                                                                         : window.find('\n'));
            if (window.empty()) return false;
            geometry = xdotool_output("getwindowgeometry --shell " + window);
            const auto at = geometry.find("X=");
            return at != std::string::npos &&
                   std::sscanf(geometry.c_str() + at, "X=%d\nY=%d", &window_x, &window_y) == 2 &&
                   xdotool("windowfocus --sync " + window) == 0;
        });
        ASSERT_TRUE(ready && kril->running())
            << "window " << window << " at " << geometry << read_file(folder.path() / "kril.log");
        ASSERT_TRUE(wait_until([&] { return shows(swatch_x, swatch_y, 9); }))
            << "the painting loop never showed its swatch: "
            << read_file(folder.path() / "kril.log");
    }

    int xdotool(const std::string& arguments) const {
        return std::system(
            ("DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1").c_str());
    }
    // The first line xdotool writes, without its line end ("" when none).
    std::string xdotool_output(const std::string& arguments) const {
        FILE* pipe =
            ::popen(("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return {};
        std::string text;
        std::array<char, 256> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) text += chunk.data();
        ::pclose(pipe);
        return text;
    }

    // What the window shows now; the window is 640 x 480 at scale 1 on this screen.
    screen_image look() const { return {read_file(folder.path() / "Xvfb_screen0")}; }
    std::uint32_t shown_pixel(const screen_image& screen, int x, int y) const {
        return screen.pixel(window_x + x, window_y + y);
    }
    bool shows(int x, int y, int colour) const {
        return shown_pixel(look(), x, y) == vga_colour(colour);
    }
    bool swatch_shows(int colour) const { return shows(10, 10, colour); }
    // True when the position readout shows (x, y): the painter has read the pointer there.
    bool readout_shows(const readout_picture& expected) const {
        const screen_image screen = look();
        std::size_t at = 0;
        for (int row = 16; row < 32; ++row) {
            for (int column = 69 * 8; column < 69 * 8 + expected.width; ++column) {
                if (shown_pixel(screen, column, row) != vga_colour(expected.colours[at++])) {
                    return false;
                }
            }
        }
        return true;
    }

    // The mouse moves the painter's pointer in steps, kept inside the painting box (1-240,
    // 41-230): moving the desktop pointer to the window's corner brings it to (1, 41) wherever
    // it was, and from there the desktop pointer at (x - 1, y - 41) puts it at (x, y).
    void home_pointer() {
        desktop_x = 0;
        desktop_y = 0;
        xdotool("mousemove --window " + window + " 0 0");
        const readout_picture expected = expected_readout(1, 41);
        ASSERT_TRUE(wait_until([&] { return readout_shows(expected); }))
            << "the readout never showed 1 41";
    }
    // Moves the desktop pointer to (desktop_x, desktop_y) of the window and waits until the
    // painter has read its pointer at (x, y).
    void move_desktop_pointer(int new_x, int new_y, int x, int y) {
        desktop_x = new_x;
        desktop_y = new_y;
        const readout_picture expected = expected_readout(x, y);
        xdotool("mousemove --window " + window + " " + std::to_string(desktop_x) + " " +
                std::to_string(desktop_y));
        ASSERT_TRUE(wait_until([&] { return readout_shows(expected); }))
            << "the readout never showed " << x << " " << y;
    }
    // Moves the painter's pointer to (x, y) inside the box, after home_pointer().
    void move(int x, int y) { move_desktop_pointer(x - 1, y - 41, x, y); }
    // Each key goes to the window with the focus given to it again, should the server have
    // moved it while the window was being mapped.
    void key(const std::string& name) const {
        xdotool("windowfocus --sync " + window);
        xdotool("key " + name);
    }
    // A colour key, and a wait until the swatch shows the colour: the painter has read the key
    // and every mouse event sent before it.
    void colour_key(const std::string& name, int colour) const {
        key(name);
        ASSERT_TRUE(wait_until([&] { return swatch_shows(colour); }))
            << "the swatch never showed colour " << colour;
    }
    bool window_open() const { return xdotool("search --name '^KRIL$'") == 0; }
    // The X server takes a window away when it sees its client's connection closed, which may
    // be a moment after the process has ended.
    bool window_gone() const {
        return wait_until([this] { return !window_open(); });
    }

    test_support::temporary_folder folder{"kril_e2e"};
    fs::path c_drive;
    std::unique_ptr<test_support::x_server> server;
    std::string display;
    std::unique_ptr<child_process> kril;
    std::string window;
    int window_x = 0;
    int window_y = 0;
    int desktop_x = 0;
    int desktop_y = 0;
};

TEST_F(kril_window, paints_fills_and_saves_through_a_real_window) {
    start_kril();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(home_pointer());
    // Each press and release is followed by a motion or a key that the painter is seen to take,
    // and the window hands events over in the order they came.
    ASSERT_NO_FATAL_FAILURE(move(50, 100));
    ASSERT_NO_FATAL_FAILURE(colour_key("c", 12));
    xdotool("mousedown 1");
    ASSERT_NO_FATAL_FAILURE(move(150, 100));
    ASSERT_TRUE(shows(100, 100, 12)) << "no line drawn with the left button";
    xdotool("mouseup 1");

    ASSERT_NO_FATAL_FAILURE(colour_key("2", 2));  // a closed shape, then a fill inside it
    ASSERT_NO_FATAL_FAILURE(move(60, 150));
    xdotool("mousedown 1");
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{120, 150}, {120, 200}, {60, 200}, {60, 150}}) {
        ASSERT_NO_FATAL_FAILURE(move(x, y));
    }
    xdotool("mouseup 1");
    ASSERT_NO_FATAL_FAILURE(move(90, 170));
    xdotool("mousedown 3");
    xdotool("mouseup 3");
    ASSERT_TRUE(wait_until([this] { return shows(70, 190, 2); })) << "the shape was not filled";
    key("Return");

    ASSERT_TRUE(kril->wait_for_end(test_support::hang_limit)) << "KRIL did not end after Enter";
    EXPECT_EQ(kril->exit_status, 0) << read_file(folder.path() / "kril.log");
    const std::string saved = read_file(c_drive / "vasb.usr");
    ASSERT_EQ(saved.size(), 30007U);
    EXPECT_TRUE(saved == expected_picture()) << "vasb.usr differs from the expected picture";
    // The window is gone with the program.
    EXPECT_TRUE(window_gone());
}

TEST_F(kril_window, a_save_that_fails_reports_in_the_window_and_closes_it_after_a_key) {
    fs::create_directories(c_drive / "vasb.usr");  // a folder where the file should go
    start_kril();
    if (HasFatalFailure()) return;
    key("Return");
    // The report is written on the rows below the help lines, grey until then.
    ASSERT_TRUE(wait_until([this] {
        const screen_image screen = look();
        for (int y = 320; y < 368; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (shown_pixel(screen, x, y) != vga_colour(7)) return true;
            }
        }
        return false;
    })) << "no report shown: "
        << read_file(folder.path() / "kril.log");
    EXPECT_TRUE(kril->running()) << "the report waits for a key";
    EXPECT_TRUE(window_open());
    // The report empties the keyboard buffer after a short pause that shows nothing: keys typed
    // before it ends are dropped, so a user types again until the program ends.
    const bool ended = wait_until([this] {
        key("x");
        return kril->wait_for_end(1000ms);
    });
    ASSERT_TRUE(ended) << "KRIL did not end after the report: "
                       << read_file(folder.path() / "kril.log");
    EXPECT_NE(kril->exit_status, 0);
    EXPECT_TRUE(window_gone());
    EXPECT_TRUE(fs::is_directory(c_drive / "vasb.usr"));
}

TEST_F(kril_window, a_middle_button_held_with_the_left_draws_nothing) {
    start_kril();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(home_pointer());
    ASSERT_NO_FATAL_FAILURE(move(50, 100));
    ASSERT_NO_FATAL_FAILURE(colour_key("c", 12));
    xdotool("mousedown 2");
    xdotool("mousedown 1");
    ASSERT_NO_FATAL_FAILURE(move(150, 100));
    ASSERT_NO_FATAL_FAILURE(move(150, 150));
    EXPECT_TRUE(shows(100, 100, 7)) << "a line was drawn with the middle button held";
    EXPECT_TRUE(shows(150, 125, 7)) << "a line was drawn with the middle button held";
    xdotool("mouseup 2");
    ASSERT_NO_FATAL_FAILURE(move(100, 150));
    EXPECT_TRUE(shows(125, 150, 12)) << "the left button alone draws again";
    xdotool("mouseup 1");
}

TEST_F(kril_window, the_pointer_held_at_a_limit_moves_back_with_the_mouse_at_once) {
    start_kril();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(home_pointer());
    ASSERT_NO_FATAL_FAILURE(move(200, 100));
    // The desktop pointer goes 100 pixels past the box's right edge: the painter's stops at 240.
    ASSERT_NO_FATAL_FAILURE(move_desktop_pointer(339, 59, 240, 100));
    // Ten pixels back to the left, still outside the box: the painter's moves ten pixels too.
    ASSERT_NO_FATAL_FAILURE(move_desktop_pointer(329, 59, 230, 100));
    ASSERT_NO_FATAL_FAILURE(move_desktop_pointer(319, 69, 220, 110));
}

TEST_F(kril_window, a_lost_display_connection_ends_kril_at_once_with_a_failure_code) {
    start_kril();
    if (HasFatalFailure()) return;
    server.reset();  // the X server goes away under the window
    ASSERT_TRUE(kril->wait_for_end(test_support::hang_limit))
        << "KRIL went on after its display was gone";
    EXPECT_NE(kril->exit_status, 0);
    EXPECT_NE(read_file(folder.path() / "kril.log").find("the connection to the display was lost"),
              std::string::npos)
        << read_file(folder.path() / "kril.log");
}

TEST_F(kril_window, the_window_is_never_made_smaller_than_the_picture) {
    start_kril();
    if (HasFatalFailure()) return;
    xdotool("windowsize " + window + " 300 200");
    ASSERT_TRUE(wait_until([this] {
        const auto [width, height] = window_size();
        return width >= 640 && height >= 480;
    })) << "the window stayed "
        << window_size().first << "x" << window_size().second;
    // And the whole picture is still there: the readout frame at the right edge.
    ASSERT_TRUE(wait_until([this] { return shows(639, 20, 15) && swatch_shows(9); }));
}

TEST_F(kril_window, on_a_desktop_smaller_than_the_picture_it_is_scaled_down_whole) {
    ASSERT_NO_FATAL_FAILURE(start_server("480x400x24"));
    // At scale 3/4 the swatch (3-20) is at 2-15 of the window.
    start_kril(8, 8);
    if (HasFatalFailure()) return;
    const auto [width, height] = window_size();
    EXPECT_LE(width, 480);
    EXPECT_LE(height, 400);
    EXPECT_NEAR(width * 3, height * 4, 4) << width << "x" << height;
    // The position readout at the picture's right edge (x 552 on, rows 16-31, its cells on
    // black) is inside the window, at about 0.73 of its place.
    ASSERT_TRUE(wait_until([&] {
        const screen_image screen = look();
        for (int y = 17; y <= 21; ++y) {
            for (int x = 406; x <= 440; ++x) {
                if (shown_pixel(screen, x, y) == vga_colour(0)) return true;
            }
        }
        return false;
    })) << "the right edge of the picture is not shown";
    // The pointer maps through the scale. The desktop pointer at the window's corner brings the
    // painter's to (1, 41); a key the painter is seen to take makes sure it read it there.
    const auto swatch = [&](int colour) { return shows(8, 8, colour); };
    xdotool("mousemove --window " + window + " 0 0");
    key("c");
    ASSERT_TRUE(wait_until([&] { return swatch(12); }));
    // Window pixel (75, 45) is picture pixel (100, 60): the painter's pointer goes to (101, 101)
    // with the left button held, a line from (1, 41).
    xdotool("mousedown 1");
    xdotool("mousemove --window " + window + " 75 45");
    key("e");
    ASSERT_TRUE(wait_until([&] { return swatch(14); }));
    xdotool("mouseup 1");
    // Picture pixel (50, 70), on that line, is shown at window pixel (38, 53).
    const auto line_near = [&] {
        const screen_image screen = look();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint32_t pixel = shown_pixel(screen, 38 + dx, 53 + dy);
                if (pixel == vga_colour(12) || pixel == vga_colour(14)) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(wait_until(line_near)) << "no line where the scaled pointer drew it";
}
