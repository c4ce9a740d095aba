// The graphics screen of video mode 12h over the machine's planar screen: the drawing operations
// with their coordinates and colours checked, and the text cells drawn through the text screen's
// hooks, where a pair of bytes of 0xA1 or more is one 16x16 GB2312 glyph over two columns.
#include "platform/graphics_screen.h"

#include "machine/display/gb2312/gb2312_conversion.h"
#include "machine/display/graphics/planar_drawing.h"
#include "machine/display/graphics/unifont_glyphs.h"
#include "platform/failure_report.h"
#include "platform/internal/graphics_planes.h"
#include "platform/internal/platform_backend.h"

namespace {

machine::planar_screen& planes() {
    static machine::planar_screen screen;
    return screen;
}

// The picture as the previous key read found it.
machine::planar_screen& settled_planes() {
    static machine::planar_screen screen;
    return screen;
}
std::uint64_t changes_settled = 0;

void check_coordinates(std::initializer_list<int> values) {
    for (const int value : values) {
        if (value < -32768 || value > 32767) {
            stop_with_failure(illegal_function_call, "graphics screen");
        }
    }
}

void check_colour(int colour) {
    if (colour < 0 || colour > 15) stop_with_failure(illegal_function_call, "graphics screen");
}

// The last cell written, while it may still be the first byte of a GB2312 pair.
struct pending_lead {
    bool waiting = false;
    int row = 0;
    int column = 0;
    std::uint8_t code = 0;
};
pending_lead lead;

void draw_cell(int row, int column, std::uint8_t code, int foreground) {
    const auto& font = machine::unifont_glyphs::installed();
    const int byte_x = column - 1;
    const int top = 16 * (row - 1);
    if (lead.waiting && code >= 0xA1 && lead.row == row && lead.column == column - 1) {
        lead.waiting = false;
        if (const auto code_point = machine::code_point_of_gb2312_pair(lead.code, code)) {
            const machine::wide_glyph glyph = font.glyph_16x16(*code_point);
            machine::draw_glyph(planes(), byte_x - 1, top, glyph, 2, foreground);
            return;
        }
    } else {
        lead.waiting = code >= 0xA1;
        lead.row = row;
        lead.column = column;
        lead.code = code;
    }
    const machine::narrow_glyph glyph = font.cp437_glyph(code);
    machine::draw_glyph(planes(), byte_x, top, glyph, 1, foreground);
}

void clear_graphics_screen() {
    planes().clear(0);
    lead = {};
}

}  // namespace

void reset_graphics_screen() {
    clear_graphics_screen();
}

void settle_graphics_activity() {
    const std::uint64_t changes = planes().change_count();
    if (changes == changes_settled) return;
    changes_settled = changes;
    if (planes().planes() != settled_planes().planes()) {
        settled_planes() = planes();
        note_screen_activity();
    }
}

const machine::planar_screen& graphics_planes() {
    return planes();
}

void select_graphics_mode() {
    install_graphics_text_hooks({draw_cell, clear_graphics_screen});
    set_video_mode(video_mode::graphics);
    clear_graphics_screen();
    if (!headless_run()) show_graphics_in_window();
}

bool graphics_mode_selected() {
    return current_video_mode() == video_mode::graphics;
}

void draw_line(int x1, int y1, int x2, int y2, int colour) {
    check_coordinates({x1, y1, x2, y2});
    check_colour(colour);
    machine::draw_line(planes(), x1, y1, x2, y2, colour);
}

void draw_box(int x1, int y1, int x2, int y2, int colour) {
    check_coordinates({x1, y1, x2, y2});
    check_colour(colour);
    machine::draw_box(planes(), x1, y1, x2, y2, colour);
}

void fill_box(int x1, int y1, int x2, int y2, int colour) {
    check_coordinates({x1, y1, x2, y2});
    check_colour(colour);
    machine::fill_box(planes(), x1, y1, x2, y2, colour);
}

void flood_fill(int x, int y, int colour, int border_colour) {
    check_coordinates({x, y});
    check_colour(colour);
    check_colour(border_colour);
    machine::flood_fill(planes(), x, y, colour, border_colour);
}

int read_pixel(int x, int y) {
    return planes().pixel(x, y);
}

std::uint8_t read_plane_byte(int plane, int y, int byte_index) {
    if (plane < 0 || plane >= machine::planar_screen::plane_count || y < 0 ||
        y >= machine::planar_screen::height || byte_index < 0 ||
        byte_index >= machine::planar_screen::bytes_per_row) {
        return 0;
    }
    return planes().plane_byte(plane, y, byte_index);
}
