// The non-waiting key read. Each read first shows the text page if it is due; when the screen has
// not changed since the previous read, an empty read may wait a few milliseconds for input, which
// keeps an idle polling loop from burning a core while a key still arrives at once.
#include "key_read.h"

#include <algorithm>

#include "platform_backend.h"

namespace {

constexpr std::chrono::milliseconds idle_wait_limit(10);
std::uint64_t activity_at_last_read = ~std::uint64_t{0};

}  // namespace

std::string read_key() {
    settle_graphics_activity();
    present_screen();
    const std::uint64_t activity = screen_activity();
    const bool busy = activity != activity_at_last_read;
    activity_at_last_read = activity;
    const auto wait =
        busy ? std::chrono::milliseconds(0) : std::min(idle_wait_limit, time_until_show());
    return installed_input_source().read_key(wait);
}
