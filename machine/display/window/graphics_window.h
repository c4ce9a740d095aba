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

// The mouse as a DOS driver senses it: the buttons, and the desktop pointer's motion over the
// window in screen pixels since the last status read (steps, as a mouse reports mickeys, so that
// a pointer held at the edge of the driver's limits moves back at once). When the desktop pointer
// has just come onto the window, `placed` is set and (x, y) is where it came on: the driver's
// pointer goes there before the steps since are added.
struct window_mouse_status {
    int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    bool placed = false;
    int x = 0;  // screen pixels, 0-639, when placed
    int y = 0;  // 0-479
    int step_x = 0;
    int step_y = 0;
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
    // click between two reads is seen as held in one of them, and the motion since that read.
    window_mouse_status take_mouse_status();
    // The same without ending the hold of a click or taking the motion, for drawing the pointer.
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
    // How many of the window's pixels the last frame shown sent to the desktop: a frame sends
    // only the parts of the picture that changed and the pointer's old and new places.
    long long pixels_sent_last() const { return pixels_sent_last_; }
    // The window's pixels as shown (0xRRGGBB), for checking what the user sees.
    std::uint32_t shown_window_pixel(int x, int y) const;
    // The size of the window's drawing area in pixels.
    std::pair<int, int> window_size() const;

  private:
    graphics_window() = default;
    void take_event(const SDL_Event& event);
    void add_key(std::string key);
    void pointer_at(int window_x, int window_y);
    void keep_minimum_size();
    void lay_out();
    void send_area(int x0, int y0, int x1, int y1, bool update = true);

    struct sdl_objects;
    std::unique_ptr<sdl_objects> sdl_;
    std::deque<std::string> keys_;
    int buttons_held_ = 0;
    int buttons_pressed_ = 0;
    // The desktop pointer over the window, in screen pixels, and the motion not yet read.
    bool pointer_on_window_ = false;
    bool placed_ = false;
    int place_x_ = 0;
    int place_y_ = 0;
    int last_x_ = 0;
    int last_y_ = 0;
    int step_x_ = 0;
    int step_y_ = 0;
    // Where the picture lies in the window: the desktop can hold 640x480 (the window is never
    // made smaller; integer scales) or it cannot (the picture scaled down, aspect kept).
    bool desktop_fits_ = true;
    int view_x_ = 0;
    int view_y_ = 0;
    int view_width_ = 640;
    int view_height_ = 480;
    int window_width_ = 0;
    int window_height_ = 0;
    std::vector<int> source_column_;  // the picture column each window column in the view shows
    std::vector<int> source_row_;
    long long pixels_sent_last_ = 0;
    std::vector<std::uint32_t> frame_;
    std::vector<std::uint8_t> shown_planes_;
    window_pointer shown_pointer_;
    bool shown_once_ = false;
    std::uint64_t shown_change_count_ = 0;
    std::uint64_t last_present_ticks_ = 0;
    millisecond_clock clock_;
};

}  // namespace machine
