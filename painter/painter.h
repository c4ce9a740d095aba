// KRIL, the logo painter: the program-wide variables and the routines of its one run. The user
// paints with the mouse inside a fixed box, picks colours from the keyboard and saves the box as
// "vasb.usr" (Enter) or leaves without saving (Esc).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/mouse_driver.h"

// The key read in the current pass; empty when no key was waiting.
extern std::string last_key;
// Colour of strokes, fills and the colour swatch.
extern int current_colour;
// Pointer position from the previous pass's status read.
extern int previous_x;
extern int previous_y;
// Buttons and position of the most recent status read (set-up's, then each pass's).
extern int pointer_buttons;
extern int pointer_x;
extern int pointer_y;
// One pair of register blocks for all mouse calls of the program.
extern register_block mouse_request;
extern register_block mouse_result;
// Receives the painting box when saving: 15,001 elements of 4 bytes.
extern std::array<std::byte, 60004> capture_buffer;

// The whole run: the usage request, or set-up, the painting loop and the save. Never returns.
[[noreturn]] void run_kril();

bool usage_requested();
[[noreturn]] void show_usage();
void set_up_painting();
void draw_frame();
void clear_painting_screen();
void take_colour_key();
void write_position_readout();
void paint_with_mouse();
[[noreturn]] void save_painting();

// Calls the mouse driver with AX = function (and CX, DX where the function takes them).
void call_mouse(int function, int cx = 0, int dx = 0);
// A status read (function 3) into pointer_buttons, pointer_x and pointer_y.
void read_mouse_status();
