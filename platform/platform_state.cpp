// The platform's machine-wide state: the installed display and input source, the reset of
// every part, and the paced showing of the text page.
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/dos_files.h"
#include "platform/internal/dos_machine_access.h"
#include "platform/internal/platform_backend.h"

namespace {

// With nothing installed: no keys, no mouse activity.
class no_input final : public input_source {
  public:
    std::string read_key(std::chrono::milliseconds idle_wait) override {
        std::this_thread::sleep_for(idle_wait);
        return {};
    }
    pointer_state read_pointer() override { return {}; }
    void discard_keys() override {}
};

using clock_type = std::chrono::steady_clock;
constexpr auto frame_interval = std::chrono::microseconds(16'667);  // at most 60 shows a second

std::unique_ptr<text_display> display;
std::unique_ptr<input_source> input = std::make_unique<no_input>();
std::uint64_t activity = 0;
clock_type::time_point last_show{};
std::function<clock_type::time_point()> pacing_clock;
bool show_pending = false;
std::bitset<text_rows> pending_rows;
std::tuple<int, int, bool> shown_cursor{0, 0, false};

clock_type::time_point pacing_now() {
    return pacing_clock ? pacing_clock() : clock_type::now();
}

}  // namespace

void install_text_display(std::unique_ptr<text_display> new_display) {
    if (display) display->give_back();
    display = std::move(new_display);
    show_pending = true;
    pending_rows.set();
}

text_display* installed_text_display() {
    return display.get();
}

void install_input_source(std::unique_ptr<input_source> source) {
    input = source ? std::move(source) : std::make_unique<no_input>();
}

input_source& installed_input_source() {
    return *input;
}

void note_screen_activity() {
    ++activity;
}
std::uint64_t screen_activity() {
    return activity;
}

namespace {

// Whether the page differs from what was last shown: changed rows, the cursor moved, shown or
// hidden, or a full show asked for. Cursor moves that end where they began are no change.
bool page_differs_from_shown() {
    std::bitset<text_rows> changed_rows;
    take_text_screen_changes(changed_rows);
    pending_rows |= changed_rows;
    const text_frame frame = current_text_frame();
    const std::tuple<int, int, bool> cursor{frame.cursor_row, frame.cursor_column,
                                            frame.cursor_visible};
    return show_pending || pending_rows.any() || cursor != shown_cursor;
}

}  // namespace

void present_screen(bool force) {
    if (!display || current_video_mode() != video_mode::text) return;
    if (!page_differs_from_shown()) return;
    const auto now = pacing_now();
    if (!force && now - last_show < frame_interval) return;
    const text_frame frame = current_text_frame();
    display->show(frame, pending_rows);
    last_show = now;
    show_pending = false;
    pending_rows.reset();
    shown_cursor = {frame.cursor_row, frame.cursor_column, frame.cursor_visible};
}

void request_full_show() {
    show_pending = true;
    pending_rows.set();
}

std::chrono::milliseconds time_until_show() {
    // The text page waits unshown while the graphics screen is selected: nothing is due then.
    if (!display || current_video_mode() != video_mode::text || !page_differs_from_shown()) {
        return std::chrono::milliseconds::max();
    }
    const auto left = frame_interval - (pacing_now() - last_show);
    if (left <= clock_type::duration::zero()) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

void use_pacing_clock(std::function<clock_type::time_point()> clock) {
    pacing_clock = std::move(clock);
}

void reset_platform() {
    reset_text_screen();
    reset_mouse_driver();
    reset_graphics_screen();
    reset_line_input();
    close_all_files();
    forget_dos_machine();
}
