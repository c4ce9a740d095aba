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

// SDL's D-Bus connection, made when it looks for a desktop, keeps an allocation of libdbus
// to the end of the process; the sanitizer build's leak check is told it is not the program's.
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

TEST(graphics_window, a_click_between_two_reads_shows_as_held_once) {
    auto window = open_dummy_window();
    ASSERT_TRUE(window);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 120, 45);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 121, 46);
    window->handle_events();
    auto status = window->take_mouse_status();
    EXPECT_EQ(status.buttons, 1);
    EXPECT_EQ(status.x, 121);
    EXPECT_EQ(status.y, 46);
    EXPECT_EQ(window->take_mouse_status().buttons, 0);

    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
    window->handle_events();
    EXPECT_EQ(window->take_mouse_status().buttons, 3);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5000, -20);  // beyond the screen: clamped
    window->handle_events();
    status = window->take_mouse_status();
    EXPECT_EQ(status.buttons, 2);
    EXPECT_EQ(status.x, 639);
    EXPECT_EQ(status.y, 0);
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
