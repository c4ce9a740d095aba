// The 640x480 16-colour graphics screen of video mode 12h: four bit planes of 80 bytes by 480
// rows, drawing clipped to the screen, flood fill bounded by one colour. Text on it goes through
// the write operations of text_screen.h (8x16 cells, rows 1-30, glyph in the foreground colour
// on colour 0).
#pragma once

#include <cstdint>

inline constexpr int graphics_width = 640;
inline constexpr int graphics_height = 480;
inline constexpr int plane_bytes_per_row = 80;

// Switches to video mode 12h with the screen cleared to colour 0.
void select_graphics_mode();
bool graphics_mode_selected();
// For a program whose work is done with the mouse on a screen the user must see: opens the
// window the graphics screen is shown in, or, when there can be none, says so on the standard
// error and ends the program with exit code 1 before it takes the terminal. Nothing in a
// headless run.
void require_graphics_window();

void draw_line(int x1, int y1, int x2, int y2, int colour);
void draw_box(int x1, int y1, int x2, int y2, int colour);  // outline
void fill_box(int x1, int y1, int x2, int y2, int colour);
// Sets every pixel reachable from (x, y) through horizontal and vertical neighbours without
// passing a pixel of border_colour; a seed of border_colour changes nothing.
void flood_fill(int x, int y, int colour, int border_colour);

int read_pixel(int x, int y);
// One byte of a plane: bit 7 is the leftmost of its eight pixels.
std::uint8_t read_plane_byte(int plane, int y, int byte_index);
