// The window backend under SDL's dummy video driver: it opens, shows frames at most once per
// sixtieth of a second and only when something changed, turns events into keys, and keeps a
// click between two status reads visible as held.
#include "machine/display/window/graphics_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/display/graphics/planar_drawing.h"
#include "machine/display/graphics/planar_frame.h"

// SDL's D-Bus connection, made when it looks for a desktop, keeps an allocation of libdbus
// to the end of the process; the sanitizer build's leak check is told it is not the program's.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so";
}

namespace {

std::unique_ptr<machine::graphics_window> open_dummy_window() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string why_not;
    auto window = machine::graphics_window::open("test", why_not);
    EXPECT_TRUE(window) << why_not;
    return window;
}

void push_key(SDL_Keycode key, Uint16 modifiers = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

void push_text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    SDL_PushEvent(&event);
}

void push_button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

}  // namespace

TEST(graphics_window, a_display_that_cannot_be_reached_gives_no_window) {
    // SDL would fall back to its offscreen driver: a window nobody sees and no key can reach.
    int number = 1999;
    const auto socket_of = [](int n) { return "/tmp/.X11-unix/X" + std::to_string(n); };
    while (std::filesystem::exists(socket_of(number))) ++number;
    std::string display = ":";
    display += std::to_string(number);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_RUNTIME_DIR");
    // Nor a session bus: without an address the D-Bus library SDL starts tries to launch one,
    // and when that fails (no dbus-launch) it leaves a read buffer behind, found as a leak at
    // random, depending on how far the launch got.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus", 1);
    setenv("DISPLAY", display.c_str(), 1);
    std::string why_not;
    EXPECT_EQ(machine::graphics_window::open("test", why_not), nullptr);
    EXPECT_FALSE(why_not.empty());
}

TEST(graphics_window, keys_come_as_the_key_read_gives_them) {
    auto window = open_dummy_window();
    ASSERT_TRUE(window);
    push_text("c");
    push_text("C");
    push_key(SDLK_RETURN);
    push_key(SDLK_ESCAPE);
    push_key(SDLK_BACKSPACE);
    push_key(SDLK_UP);
    push_key(SDLK_F1);
    push_key(SDLK_c, KMOD_LCTRL);
    push_text("\xC3\x9F");      // U+00DF: code page 437's 0xE1
    push_text("\xE6\xB1\x89");  // a Chinese character: not in the code page, dropped
    push_key(SDLK_a);           // a plain letter comes only through the text event
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    window->handle_events();
    for (const std::string& expected :
         {std::string("c"), std::string("C"), std::string("\r"), std::string("\x1b"),
          std::string("\b"), std::string{'\0', 72}, std::string{'\0', 59}, std::string("\x03"),
          std::string("\xE1"), std::string("\x1b"), std::string()}) {
        EXPECT_EQ(window->take_key(), expected);
    }
}

static void push_motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

static void push_window_event(Uint8 which) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = which;
    SDL_PushEvent(&event);
}

TEST(graphics_window, a_click_between_two_reads_shows_as_held_once) {
    auto window = open_dummy_window();
    ASSERT_TRUE(window);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 120, 45);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 121, 46);
    window->handle_events();
    auto status = window->take_mouse_status();
    EXPECT_EQ(status.buttons, 1);
    EXPECT_EQ(window->take_mouse_status().buttons, 0);

    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
    window->handle_events();
    EXPECT_EQ(window->take_mouse_status().buttons, 7);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 10, 10);
    window->handle_events();
    EXPECT_EQ(window->take_mouse_status().buttons, 2);
}

TEST(graphics_window, the_mouse_is_placed_where_it_comes_on_and_then_moves_in_steps) {
    auto window = open_dummy_window();
    ASSERT_TRUE(window);
    push_motion(120, 45);  // comes onto the window
    push_motion(125, 40);
    window->handle_events();
    auto status = window->take_mouse_status();
    EXPECT_TRUE(status.placed);
    EXPECT_EQ(status.x, 120);
    EXPECT_EQ(status.y, 45);
    EXPECT_EQ(status.step_x, 5);
    EXPECT_EQ(status.step_y, -5);
    // Steps since the last read only; a peek takes nothing.
    push_motion(100, 40);
    push_motion(90, 50);
    window->handle_events();
    EXPECT_EQ(window->peek_mouse_status().step_x, -35);
    status = window->take_mouse_status();
    EXPECT_FALSE(status.placed);
    EXPECT_EQ(status.step_x, -35);
    EXPECT_EQ(status.step_y, 10);
    EXPECT_EQ(window->take_mouse_status().step_x, 0);
    // Beyond the screen the steps stop at its edge; leaving and coming on again places it anew.
    push_motion(5000, 50);
    window->handle_events();
    EXPECT_EQ(window->take_mouse_status().step_x, 639 - 90);
    push_window_event(SDL_WINDOWEVENT_LEAVE);
    push_window_event(SDL_WINDOWEVENT_ENTER);
    push_motion(300, 200);
    window->handle_events();
    status = window->take_mouse_status();
    EXPECT_TRUE(status.placed);
    EXPECT_EQ(status.x, 300);
    EXPECT_EQ(status.step_x, 0);
}

TEST(graphics_window, a_frame_sends_only_what_changed_and_the_window_shows_the_whole_picture) {
    auto window = open_dummy_window();
    ASSERT_TRUE(window);
    const auto [width, height] = window->window_size();
    machine::planar_screen screen;
    machine::fill_box(screen, 1, 1, 640, 480, 7);
    ASSERT_TRUE(window->present(screen, {true, 200, 200}, true));
    EXPECT_EQ(window->pixels_sent_last(), static_cast<long long>(width) * height);
    const int scale = width / 640;

    // The pointer moves: its old and new places alone.
    ASSERT_TRUE(window->present(screen, {true, 203, 201}, true));
    EXPECT_LE(window->pixels_sent_last(), 2LL * 16 * 17 * scale * scale);
    EXPECT_GT(window->pixels_sent_last(), 0);
    // A few pixels drawn far from it: their plane bytes alone.
    machine::fill_box(screen, 500, 300, 509, 301, 12);
    ASSERT_TRUE(window->present(screen, {true, 203, 201}, true));
    EXPECT_LE(window->pixels_sent_last(), 24LL * 2 * scale * scale);

    // What the window shows equals the whole picture with the arrow drawn over it.
    std::vector<std::uint32_t> expected(640 * 480);
    machine::planes_to_pixels(screen, expected);
    machine::draw_pointer_arrow(expected, 203, 201);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{200, 200},
                                                               {201, 201},
                                                               {203, 201},
                                                               {205, 210},
                                                               {500, 300},
                                                               {509, 301},
                                                               {510, 301},
                                                               {499, 300},
                                                               {0, 0},
                                                               {639, 479},
                                                               {204, 203}}) {
        EXPECT_EQ(window->shown_window_pixel(x * scale, y * scale),
                  expected[y * 640 + x] & 0xFFFFFF)
            << x << "," << y;
    }
}

TEST(graphics_window, frames_are_shown_only_when_changed_and_at_most_sixty_a_second) {
    auto window = open_dummy_window();
    ASSERT_TRUE(window);
    std::uint64_t now_ms = 1000;
    window->use_clock([&now_ms] { return now_ms; });
    machine::planar_screen screen;
    const machine::window_pointer pointer{true, 200, 200};
    EXPECT_TRUE(window->present(screen, pointer, true));
    EXPECT_FALSE(window->present(screen, pointer, true));  // nothing changed
    screen.set_pixel(5, 5, 12);
    now_ms += 16;  // a sixtieth of a second is not yet over
    EXPECT_FALSE(window->present(screen, pointer));
    EXPECT_EQ(window->milliseconds_to_next_frame(), 1);
    now_ms += 1;
    EXPECT_EQ(window->milliseconds_to_next_frame(), 0);
    EXPECT_TRUE(window->present(screen, pointer));
    EXPECT_EQ(window->milliseconds_to_next_frame(), 17);
    EXPECT_FALSE(window->present(screen, pointer));  // shown already, however long it waits
    now_ms += 5000;
    EXPECT_FALSE(window->present(screen, pointer));
    EXPECT_TRUE(window->present(screen, {true, 201, 200}, true));   // the pointer moved
    EXPECT_TRUE(window->present(screen, {false, 201, 200}, true));  // and was hidden
    now_ms += 1;
    EXPECT_TRUE(window->present(screen, {false, 202, 200}, true));  // a forced frame never waits
    screen.set_pixel(6, 5, 3);
    EXPECT_FALSE(window->present(screen, {false, 202, 200}));
    now_ms += 17;
    EXPECT_TRUE(window->present(screen, {false, 202, 200}));
}
