// The text page model: cells, cursor and colours, and the write operations with the scrolling
// rules of the 80x25 colour text mode. On the graphics screen the same writes draw cells through
// the graphics hooks (30 rows, nothing scrolls).
#include "platform/text_screen.h"

#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/failure_report.h"
#include "platform/internal/platform_backend.h"

namespace {

// Rows 1-24 form the scrolling area; row 25 lies outside it.
constexpr int last_scrolling_row = 24;

struct screen_state {
    std::array<text_cell, text_rows * text_columns> cells{};
    int row = 1;
    int column = 1;  // text_columns + 1: just past the row's end, the next character wraps
    bool cursor_shown = true;
    int foreground = 7;
    int background = 0;
    video_mode mode = video_mode::text;
    std::bitset<text_rows> changed_rows;
    bool cursor_changed = true;
};

screen_state screen;
graphics_text_hooks graphics_hooks;

text_cell& cell_at(int row, int column) {
    return screen.cells[static_cast<std::size_t>((row - 1) * text_columns + (column - 1))];
}

std::uint8_t current_attribute() {
    return text_attribute(screen.foreground, screen.background);
}

void set_cell(int row, int column, text_cell value) {
    text_cell& cell = cell_at(row, column);
    if (cell.code != value.code || cell.attribute != value.attribute) {
        cell = value;
        screen.changed_rows.set(static_cast<std::size_t>(row - 1));
        note_screen_activity();
    }
}

void move_cursor(int row, int column) {
    // Cursor moves are not activity by themselves: a loop that repaints the same cells each pass
    // moves the cursor about and back; the key read compares where it ends up instead.
    if (row != screen.row || column != screen.column) screen.cursor_changed = true;
    screen.row = row;
    screen.column = column;
}

void blank_page(std::uint8_t attribute) {
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= text_columns; ++column) {
            set_cell(row, column, text_cell{' ', attribute});
        }
    }
}

// Moves rows first+1..last up by one and blanks row last in the current colours.
void scroll_up(int first, int last) {
    for (int row = first; row < last; ++row) {
        for (int column = 1; column <= text_columns; ++column) {
            set_cell(row, column, cell_at(row + 1, column));
        }
    }
    for (int column = 1; column <= text_columns; ++column) {
        set_cell(last, column, text_cell{' ', current_attribute()});
    }
}

bool graphics() {
    return screen.mode == video_mode::graphics;
}

// The cursor to column 1 of the next row: a row inside the scrolling area scrolls it when it is
// its last row; row 25 never scrolls and the cursor stays on it. On the graphics screen nothing
// scrolls and the cursor stays on the last row.
void next_row() {
    if (graphics()) {
        move_cursor(screen.row < screen_rows() ? screen.row + 1 : screen.row, 1);
        return;
    }
    if (screen.row < last_scrolling_row) {
        move_cursor(screen.row + 1, 1);
    } else if (screen.row == last_scrolling_row) {
        scroll_up(1, last_scrolling_row);
        move_cursor(last_scrolling_row, 1);
    } else {
        move_cursor(screen.row, 1);
    }
}

void put_character(std::uint8_t code) {
    if (screen.column > text_columns) next_row();
    if (graphics()) {
        if (graphics_hooks.draw_cell) {
            graphics_hooks.draw_cell(screen.row, screen.column, code, screen.foreground % 16);
        }
    } else {
        set_cell(screen.row, screen.column, text_cell{code, current_attribute()});
    }
    move_cursor(screen.row, screen.column + 1);
}

void check_colour(int colour, int greatest) {
    if (colour != keep_colour && (colour < 0 || colour > greatest)) {
        stop_with_failure(illegal_function_call, "COLOR");
    }
}

// DOS output moves by the rules of the BIOS teletype: a character in column 80 moves the cursor
// on to the next row at once, and a line feed on the last row scrolls the whole page.
void teletype_line_feed() {
    if (screen.row < screen_rows()) {
        move_cursor(screen.row + 1, screen.column);
    } else if (!graphics()) {
        scroll_up(1, text_rows);
    }
}

}  // namespace

std::uint8_t text_attribute(int foreground, int background) {
    const int blink = foreground >= 16 ? 0x80 : 0;
    return static_cast<std::uint8_t>((foreground % 16) | ((background % 8) << 4) | blink);
}

void reset_text_screen() {
    screen = screen_state{};
    blank_page(text_attribute(7, 0));
    screen.changed_rows.set();
}

video_mode current_video_mode() {
    return screen.mode;
}

void set_video_mode(video_mode mode) {
    screen.mode = mode;
    move_cursor(1, 1);
    if (mode == video_mode::text) blank_page(text_attribute(7, 0));
}

int screen_rows() {
    return graphics() ? 30 : text_rows;
}

void install_graphics_text_hooks(graphics_text_hooks hooks) {
    graphics_hooks = std::move(hooks);
}

void select_text_mode() {
    if (text_display* display = installed_text_display()) display->text_mode_selected();
    if (screen.mode != video_mode::text) set_video_mode(video_mode::text);
}

void clear_screen() {
    if (graphics()) {
        if (graphics_hooks.clear) graphics_hooks.clear();
    } else {
        blank_page(current_attribute());
    }
    move_cursor(1, 1);
}

void locate(int row, int column) {
    if (row < 1 || row > screen_rows() || column < 1 || column > text_columns) {
        stop_with_failure(illegal_function_call, "LOCATE");
    }
    move_cursor(row, column);
}

void locate(int row, int column, bool cursor_visible) {
    locate(row, column);
    if (screen.cursor_shown != cursor_visible) screen.cursor_changed = true;
    screen.cursor_shown = cursor_visible;
}

void set_colours(int foreground, int background) {
    check_colour(foreground, 31);
    check_colour(background, 15);
    if (foreground != keep_colour) screen.foreground = foreground;
    if (background != keep_colour) screen.background = background;
}

int current_foreground() {
    return screen.foreground;
}
int current_background() {
    return screen.background;
}

void write_text(std::string_view text) {
    for (const char byte : text) put_character(static_cast<std::uint8_t>(byte));
}

void write_line(std::string_view text) {
    write_text(text);
    write_line_end();
}

// A line end goes to column 1 of the next row; after 80 characters the cursor is already past the
// row's end, and the line end takes it to the next row once, not twice.
void write_line_end() {
    next_row();
}

void write_blanks(int count) {
    for (int i = 0; i < count; ++i) put_character(' ');
}

void write_character(int code) {
    if (code < 0 || code > 255) stop_with_failure(illegal_function_call, "CHR$");
    put_character(static_cast<std::uint8_t>(code));
}

// Single-precision numbers show at most seven significant digits; BASIC drops the zero before a
// decimal point (" .5") and writes exponents as E+nn.
void write_number(double value) {
    const float single = static_cast<float>(value);
    std::string digits;
    char buffer[64];
    if (std::isfinite(single) && std::fabs(single) < 1e7F && single == std::trunc(single)) {
        std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(static_cast<double>(single)));
        digits = buffer;
    } else {
        std::snprintf(buffer, sizeof buffer, "%.7G", std::fabs(static_cast<double>(single)));
        digits = buffer;
        if (digits.starts_with("0.")) digits.erase(0, 1);
    }
    write_text(std::string(single < 0 ? "-" : " ") + digits + " ");
}

void write_teletype(std::string_view bytes) {
    for (const char byte : bytes) {
        const auto code = static_cast<std::uint8_t>(byte);
        if (screen.column > text_columns) {
            screen.column = text_columns;  // a pending wrap left by the BASIC writes
            next_row();
        }
        switch (code) {
            case '\r':
                move_cursor(screen.row, 1);
                break;
            case '\n':
                teletype_line_feed();
                break;
            case '\b':
                if (screen.column > 1) move_cursor(screen.row, screen.column - 1);
                break;
            case '\a':
                break;
            case '\t':
                do {
                    put_character(' ');
                } while (screen.column <= text_columns && (screen.column - 1) % 8 != 0);
                if (screen.column > text_columns) {
                    move_cursor(screen.row, 1);
                    teletype_line_feed();
                }
                break;
            default:
                put_character(code);
                if (screen.column > text_columns) {
                    move_cursor(screen.row, 1);
                    teletype_line_feed();
                }
        }
    }
}

text_cell read_cell(int row, int column) {
    if (row < 1 || row > text_rows || column < 1 || column > text_columns) return text_cell{};
    return cell_at(row, column);
}

int cursor_row() {
    return screen.row;
}
int cursor_column() {
    return screen.column;
}
bool cursor_visible() {
    return screen.cursor_shown;
}

text_frame current_text_frame() {
    text_frame frame;
    frame.cells = screen.cells;
    frame.cursor_row = screen.row;
    frame.cursor_column = screen.column > text_columns ? text_columns : screen.column;
    frame.cursor_visible = screen.cursor_shown;
    return frame;
}

// Damage bookkeeping shared with present_screen().
bool take_text_screen_changes(std::bitset<text_rows>& changed_rows) {
    const bool any = screen.changed_rows.any() || screen.cursor_changed;
    changed_rows = screen.changed_rows;
    screen.changed_rows.reset();
    screen.cursor_changed = false;
    return any;
}
