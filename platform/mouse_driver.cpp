// The mouse driver services of interrupt 33h over the installed input source: reset, show, hide
// (the driver's cursor counter), status with the position kept inside the limits, and the limits.
#include "platform/mouse_driver.h"

#include <algorithm>
#include <utility>

#include "platform/internal/platform_backend.h"

namespace {

struct driver_state {
    int cursor_counter = -1;  // the pointer is drawn while the counter is 0
    int least_x = 0;
    int greatest_x = 639;
    int least_y = 0;
    int greatest_y = 199;
};

driver_state driver;

// The limits a reset sets: the whole screen of the current mode.
driver_state reset_state() {
    driver_state state;
    state.greatest_y = current_video_mode() == video_mode::graphics ? 479 : 199;
    return state;
}

std::pair<int, int> ordered(std::uint16_t first, std::uint16_t second) {
    const int a = static_cast<std::int16_t>(first);
    const int b = static_cast<std::int16_t>(second);
    return {std::min(a, b), std::max(a, b)};
}

}  // namespace

void reset_mouse_driver() {
    driver = reset_state();
}

bool mouse_pointer_shown() {
    return driver.cursor_counter >= 0;
}

pointer_state pointer_within_limits(pointer_state pointer) {
    pointer.x = std::clamp(pointer.x, driver.least_x, driver.greatest_x);
    pointer.y = std::clamp(pointer.y, driver.least_y, driver.greatest_y);
    return pointer;
}

void call_mouse_driver(const register_block& input, register_block& output) {
    output = input;
    switch (input.ax) {
        case 0:
            driver = reset_state();
            output.ax = 0xFFFF;  // driver installed
            output.bx = 3;       // three buttons: the middle one is reported too
            break;
        case 1:
            if (driver.cursor_counter < 0) ++driver.cursor_counter;
            break;
        case 2:
            driver.cursor_counter = std::max(driver.cursor_counter - 1, -32768);
            break;
        case 3: {
            const pointer_state pointer =
                pointer_within_limits(installed_input_source().read_pointer());
            // Bit 0 left, bit 1 right, bit 2 middle, as a three-button driver reports them.
            output.bx = static_cast<std::uint16_t>(pointer.buttons & 7);
            output.cx = static_cast<std::uint16_t>(pointer.x);
            output.dx = static_cast<std::uint16_t>(pointer.y);
            break;
        }
        case 7:
            std::tie(driver.least_x, driver.greatest_x) = ordered(input.cx, input.dx);
            break;
        case 8:
            std::tie(driver.least_y, driver.greatest_y) = ordered(input.cx, input.dx);
            break;
        default:
            break;  // other services are not provided; the registers come back unchanged
    }
}
