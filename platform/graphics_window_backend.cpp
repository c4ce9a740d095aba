// The graphics screen shown in a desktop window: while it is open, keys and the mouse come from
// the window, each key read and status read takes its events, the key read shows the picture
// when due, and an idle key read waits for the window's events instead of spinning. The window
// closes when the process ends, on a normal end and after a failure report alike.
#include <errno.h>  // program_invocation_short_name

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "machine/display/window/graphics_window.h"
#include "platform/graphics_screen.h"
#include "platform/internal/graphics_planes.h"
#include "platform/internal/platform_backend.h"

namespace {

std::unique_ptr<machine::graphics_window> window;

// The driver's pointer: placed where the desktop pointer comes onto the window, then moved by
// its steps and kept inside the driver's limits at every read, so that a pointer held at a limit
// moves back as soon as the mouse does.
pointer_state driver_pointer;

pointer_state moved_pointer(const machine::window_mouse_status& status) {
    pointer_state at = driver_pointer;
    if (status.placed) {
        at.x = status.x;
        at.y = status.y;
    }
    at.x += status.step_x;
    at.y += status.step_y;
    at.buttons = status.buttons;
    return pointer_within_limits(at);
}

machine::window_pointer pointer_shown() {
    const pointer_state at = moved_pointer(window->peek_mouse_status());
    return {mouse_pointer_shown(), at.x, at.y};
}

void show_when_due(bool now = false) {
    if (window) window->present(graphics_planes(), pointer_shown(), now);
}

class window_input final : public input_source {
  public:
    std::string read_key(std::chrono::milliseconds idle_wait) override {
        if (!window) return {};  // closed at the very end of the process
        window->handle_events();
        show_when_due();
        if (!window->key_waiting() && idle_wait.count() > 0) {
            // A frame still to be shown cuts the wait short.
            int wait = static_cast<int>(std::min<std::int64_t>(idle_wait.count(), 1000));
            if (window->frame_pending(graphics_planes(), pointer_shown())) {
                wait = std::min(wait, window->milliseconds_to_next_frame() + 1);
            }
            if (window->wait_for_events(wait)) show_when_due();
        }
        return window->take_key();
    }

    // Frames are shown from the key read alone, once a pass at the same point of the loop, so
    // that a pass that draws over a frame line and restores it does not count as a change.
    pointer_state read_pointer() override {
        if (!window) return {};
        window->handle_events();
        driver_pointer = moved_pointer(window->take_mouse_status());
        return driver_pointer;
    }

    void discard_keys() override {
        if (!window) return;
        window->handle_events();
        window->discard_keys();
    }
};

void close_window() {
    window.reset();
}

std::string window_title() {
    std::string title = program_invocation_short_name;
    std::transform(title.begin(), title.end(), title.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return title;
}

}  // namespace

bool graphics_shown_in_window() {
    return window != nullptr;
}

namespace {

// Opens the window the first time; false (with the reason) when there can be none.
bool open_window(std::string& why_not) {
    if (window) return true;
    window = machine::graphics_window::open(window_title(), why_not);
    if (!window) return false;
    std::atexit(close_window);
    install_input_source(std::make_unique<window_input>());
    return true;
}

}  // namespace

void require_graphics_window() {
    if (headless_run()) return;
    std::string why_not;
    if (open_window(why_not)) return;
    std::fprintf(stderr, "%s: cannot paint without a window: %s\n", program_invocation_short_name,
                 why_not.c_str());
    std::exit(1);
}

void show_graphics_in_window() {
    if (window) {
        show_when_due(true);
        return;
    }
    std::string why_not;
    if (!open_window(why_not)) {
        // Said once, so that a user without a desktop knows why nothing is to be seen.
        static bool said = false;
        if (!said) {
            said = true;
            std::fprintf(stderr, "%s: %s, so the graphics screen is drawn without a window\n",
                         program_invocation_short_name, why_not.c_str());
        }
        return;
    }
    show_when_due(true);
}
