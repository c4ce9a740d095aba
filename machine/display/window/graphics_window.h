// The window that shows the graphics screen on a desktop (SDL2): the planes at the largest
// integer scale that fits, the program's own pointer over them, keys turned into the PC's key
// read and the mouse into the driver's button word and pixel position.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/display/graphics/planar_screen.h"

union SDL_Event;

namespace machine {

struct window_mouse_status {
    int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    int x = 0;        // screen pixels, 0-639
    int y = 0;        // 0-479
};

struct window_pointer {
    bool visible = false;
    int x = 0;
    int y = 0;
    bool operator==(const window_pointer&) const = default;
};

class graphics_window {
  public:
    // A window when a display can be reached; nullptr otherwise (no DISPLAY or WAYLAND_DISPLAY
    // and no SDL_VIDEODRIVER, a display that cannot be reached, or SDL cannot start), with the
    // reason in `why_not`.
    static std::unique_ptr<graphics_window> open(std::string_view title, std::string& why_not);
    ~graphics_window();
    graphics_window(const graphics_window&) = delete;
    graphics_window& operator=(const graphics_window&) = delete;

    // Takes every waiting event; true when any arrived.
    bool handle_events();
    // Waits at most `milliseconds` for an event and takes it with any others waiting.
    bool wait_for_events(int milliseconds);

    // The next key as the key read gives it ("" when none): one character, or code 0 and the
    // PC scan code for an extended key. Closing the window gives Esc.
    std::string take_key();
    bool key_waiting() const { return !keys_.empty(); }
    void discard_keys() { keys_.clear(); }
    // The buttons held now, together with any pressed since the last status read, so that a
    // click between two reads is seen as held in one of them.
    window_mouse_status take_mouse_status();
    // The same without ending the hold of a click, for drawing the pointer.
    window_mouse_status peek_mouse_status() const;

    // Shows the screen with the pointer when it or the pointer differs from the frame shown
    // last and a sixtieth of a second has passed since then (always when `now` is set).
    // True when a frame was shown.
    bool present(const planar_screen& screen, const window_pointer& pointer, bool now = false);
    // Milliseconds until the next frame may be shown.
    int milliseconds_to_next_frame() const;
    // The clock the frame pacing reads, in milliseconds (SDL's ticks unless replaced, so that
    // the pacing can be driven step by step).
    using millisecond_clock = std::function<std::uint64_t()>;
    void use_clock(millisecond_clock clock) { clock_ = std::move(clock); }
    // True when the screen or the pointer changed since the frame shown last.
    bool frame_pending(const planar_screen& screen, const window_pointer& pointer) const;

  private:
    graphics_window() = default;
    void take_event(const SDL_Event& event);
    void add_key(std::string key);

    struct sdl_objects;
    std::unique_ptr<sdl_objects> sdl_;
    std::deque<std::string> keys_;
    int buttons_held_ = 0;
    int buttons_pressed_ = 0;
    int mouse_x_ = 0;
    int mouse_y_ = 0;
    std::vector<std::uint32_t> frame_;
    std::vector<std::uint8_t> shown_planes_;
    window_pointer shown_pointer_;
    bool shown_once_ = false;
    std::uint64_t shown_change_count_ = 0;
    std::uint64_t last_present_ticks_ = 0;
    millisecond_clock clock_;
};

}  // namespace machine
