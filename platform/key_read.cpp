// The non-waiting key read. Each read first shows the text page if it is due; when nothing on
// screen differs from what the previous read found (cells, pixels, where the text cursor stands),
// an empty read waits for input: a key, the mouse, a signal or a frame that falls due ends the
// wait at once, so an idle polling loop sleeps (about one wakeup a second) while a key still
// arrives without delay.
#include "platform/key_read.h"

#include <algorithm>
#include <tuple>

#include "platform/internal/platform_backend.h"
#include "platform/text_screen.h"

namespace {

constexpr std::chrono::milliseconds idle_wait_limit(1000);
std::uint64_t activity_at_last_read = ~std::uint64_t{0};
std::tuple<int, int, bool> cursor_at_last_read{0, 0, false};

}  // namespace

std::string read_key() {
    settle_graphics_activity();
    present_screen();
    const std::uint64_t activity = screen_activity();
    bool busy = activity != activity_at_last_read;
    activity_at_last_read = activity;
    if (current_video_mode() == video_mode::text) {  // the graphics screen shows no cursor
        const std::tuple<int, int, bool> cursor{cursor_row(), cursor_column(), cursor_visible()};
        busy = busy || cursor != cursor_at_last_read;
        cursor_at_last_read = cursor;
    }
    const auto wait =
        busy ? std::chrono::milliseconds(0) : std::min(idle_wait_limit, time_until_show());
    return installed_input_source().read_key(wait);
}
