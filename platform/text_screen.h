// The 80x25 colour text screen as the programs see it: one page of code-page-437 cells with
// attributes, a cursor, and the write operations whose scrolling rules DOS programs rely on.
// Rows and columns count from 1. The same write operations also write text on the graphics
// screen while it is selected (8x16 cells, 30 rows, no scrolling of the picture).
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int text_rows = 25;
inline constexpr int text_columns = 80;

// Passed for a colour that is to stay as it is.
inline constexpr int keep_colour = -1;

struct text_cell {
    std::uint8_t code = ' ';
    std::uint8_t attribute = 0x07;
};

// attribute = foreground mod 16 | (background mod 8) << 4 | 0x80 when foreground >= 16.
std::uint8_t text_attribute(int foreground, int background);

// Selects the 80x25 colour text mode, page 0 active and shown.
void select_text_mode();
// All rows blank in the current colours, cursor to row 1, column 1.
void clear_screen();
void locate(int row, int column);
void locate(int row, int column, bool cursor_visible);
void set_colours(int foreground, int background);
int current_foreground();
int current_background();

// Writes the bytes of text at the cursor, without and with a line end after them.
void write_text(std::string_view text);
void write_line(std::string_view text);
void write_line_end();
void write_blanks(int count);
void write_character(int code);
// Numbers as BASIC prints them: a leading blank or minus sign, the digits, a trailing blank.
void write_number(double value);

// DOS program output as the BIOS teletype writes it: CR to column 1, LF to the next row
// (scrolling the whole page on the last row), BS back one column, BEL ignored, TAB to the next
// multiple of eight, other bytes as characters in the current colours, wrapping after column 80.
void write_teletype(std::string_view bytes);

// Read back, for tests and for the display backends.
text_cell read_cell(int row, int column);
int cursor_row();
int cursor_column();
bool cursor_visible();
