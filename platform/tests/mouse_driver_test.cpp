// The mouse driver: the show/hide counter, status with the position inside the limits, and the
// text-mode coordinates of the scripted pointer.
#include "platform/mouse_driver.h"

#include <gtest/gtest.h>

#include "platform/internal/platform_backend.h"
#include "platform/key_read.h"
#include "platform/testing/headless.h"

namespace {

register_block call(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    register_block input;
    input.ax = ax;
    input.cx = cx;
    input.dx = dx;
    register_block output;
    call_mouse_driver(input, output);
    return output;
}

}  // namespace

TEST(mouse_driver, show_and_hide_work_as_a_counter) {
    start_headless({});
    EXPECT_FALSE(mouse_pointer_shown());  // hidden until shown
    struct case_row {
        std::uint16_t function;
        bool shown_after;
    };
    // show, show (stays at 0), hide, hide, show (still -1), show, reset (hidden), show
    for (const auto& row : {case_row{1, true},
                            {1, true},
                            {2, false},
                            {2, false},
                            {1, false},
                            {1, true},
                            {0, false},
                            {1, true}}) {
        call(row.function);
        EXPECT_EQ(mouse_pointer_shown(), row.shown_after) << "after function " << row.function;
    }
}

TEST(mouse_driver, reset_reports_an_installed_three_button_driver) {
    start_headless({});
    const register_block output = call(0);
    EXPECT_EQ(output.ax, 0xFFFF);
    EXPECT_EQ(output.bx, 3);
}

TEST(mouse_driver, status_reports_buttons_and_position_of_the_current_step) {
    // The cell at row r, column c is reported as x = 8*(c-1), y = 8*(r-1).
    // The middle button is bit 2, alone (4) or with the left one (5).
    start_headless({{"", 1, 8 * (10 - 1), 8 * (7 - 1)},
                    {"", 3, 184, 0},
                    {"x", 2, 639, 192},
                    {"", 4, 8, 8},
                    {"", 5, 16, 8}});
    struct expected {
        std::uint16_t buttons, x, y;
    };
    const expected steps[] = {{1, 72, 48}, {3, 184, 0}, {2, 639, 192}, {4, 8, 8}, {5, 16, 8}};
    EXPECT_EQ(call(3).bx, 1);  // before any key read: the first step's state
    for (const auto& step : steps) {
        read_key();
        const register_block status = call(3);
        EXPECT_EQ(status.bx, step.buttons);
        EXPECT_EQ(status.cx, step.x);
        EXPECT_EQ(status.dx, step.y);
    }
}

TEST(mouse_driver, limits_keep_the_position_inside) {
    start_headless({{"", 0, 0, 0}, {"", 1, 500, 300}, {"", 0, 100, 100}});
    set_video_mode(video_mode::graphics);
    call(0);
    call(7, 1, 240);
    call(8, 230, 41);  // given the wrong way round: the driver orders them
    struct expected {
        std::uint16_t x, y;
    };
    for (const auto& step : {expected{1, 41}, expected{240, 230}, expected{100, 100}}) {
        read_key();
        const register_block status = call(3);
        EXPECT_EQ(status.cx, step.x);
        EXPECT_EQ(status.dx, step.y);
    }
}

TEST(mouse_driver, unknown_functions_leave_the_registers_alone) {
    start_headless({});
    register_block input;
    input.ax = 0x24;
    input.bx = 7;
    register_block output;
    output.si = 99;
    call_mouse_driver(input, output);
    EXPECT_EQ(output.ax, 0x24);
    EXPECT_EQ(output.bx, 7);
    EXPECT_EQ(output.si, 0);
}
