// Set-up and the painting loop: every pass draws the frame and texts again, reads one key,
// handles Enter, Space and the colour keys, fills the swatch, writes the position readout and
// paints with the mouse: a segment from the previous position with the left button, a fill
// bounded by the current colour with the right.
#include <cctype>

#include "painter/painter.h"
#include "platform/graphics_screen.h"
#include "platform/key_read.h"
#include "platform/program_lifecycle.h"
#include "platform/text_screen.h"

namespace {

constexpr int text_colour = 12;

// Byte 0xE1 is the sharp s of code page 437.
constexpr const char* title_line =
    "KRIL Logo Painter for VOLMAR - Ma\xE1"
    "e 240 x 191";
constexpr const char* help_lines[] = {
    "1.2.3.4.5.6.7.8.9.A.B.C.D.E.F to change color.",
    "Space BAR to clear screen",
    "Press ENTER to quit and save,ESC to quit without save",
};

// The numeric value of a key as VAL reads a text: leading blanks, tabs and line feeds skipped,
// then a run of decimal digits; no digit gives 0.
int value_of(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
    int value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && value < 1000) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return value;
}

}  // namespace

void run_kril() {
    if (usage_requested()) show_usage();
    set_up_painting();
    while (last_key != "\x1b") {
        draw_frame();
        last_key = read_key();
        if (last_key == "\r") save_painting();
        if (last_key == " ") clear_painting_screen();
        take_colour_key();
        fill_box(3, 3, 20, 20, current_colour);
        write_position_readout();
        paint_with_mouse();
    }
    end_program(0);
}

void set_up_painting() {
    select_graphics_mode();
    fill_box(1, 1, 640, 480, 7);
    draw_box(1, 40, 240, 230, 1);
    call_mouse(1);
    call_mouse(7, 1, 240);
    call_mouse(8, 41, 230);
    read_mouse_status();
    previous_x = 200;
    previous_y = 200;
    last_key = read_key();
    current_colour = 9;
}

void draw_frame() {
    draw_box(1, 1, 21, 21, 15);
    draw_box(2, 2, 22, 22, 0);
    draw_box(551, 14, 639, 32, 15);
    draw_box(550, 15, 640, 33, 0);
    set_colours(text_colour, keep_colour);
    locate(1, 20);
    write_line(title_line);
    for (int row = 18; const char* line : help_lines) {
        locate(row++, 1);
        write_line(line);
    }
}

void clear_painting_screen() {
    call_mouse(2);
    fill_box(1, 1, 640, 480, 7);
    call_mouse(1);
}

void take_colour_key() {
    if (last_key.size() == 1 && last_key[0] >= 'a' && last_key[0] <= 'f') {
        last_key = std::to_string(10 + (last_key[0] - 'a'));
    }
    if (!last_key.empty()) current_colour = value_of(last_key);
}

void write_position_readout() {
    locate(2, 70);
    write_number(pointer_x);
    write_text(" ");
    write_number(pointer_y);
    write_line_end();
}

void paint_with_mouse() {
    read_mouse_status();
    if (pointer_buttons == 2) {
        call_mouse(2);
        flood_fill(previous_x, previous_y + 1, current_colour, current_colour);
        call_mouse(1);
    } else if (pointer_buttons == 1) {
        call_mouse(2);
        draw_line(previous_x, previous_y, pointer_x, pointer_y, current_colour);
        call_mouse(1);
    }
    previous_x = pointer_x;
    previous_y = pointer_y;
}
