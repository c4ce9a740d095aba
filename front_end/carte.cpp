// The format menu ("Carte"): nine entries moved through with Up and Down or by pointing, chosen
// with Enter or a left click. A format entry hands over to the extraction dialog; Esc and Quit
// end the program.
#include <array>
#include <string>
#include <string_view>

#include "front_end/zoki.h"
#include "platform/key_read.h"
#include "platform/program_lifecycle.h"
#include "platform/text_screen.h"

namespace {

struct carte_entry {
    std::string_view code;
    int row;
    std::string_view label;
    int hit_y;
    int down_entry;
    int up_entry;
};

constexpr int quit_entry = 9;

constexpr std::array<carte_entry, 9> carte_entries = {{
    {"ddi", 7, "    * . DDI    ", 48, 2, 9},
    {"img", 8, "    * . IMG    ", 56, 3, 1},
    {"zip", 9, "    * . ZIP    ", 64, 4, 2},
    {"arj", 10, "    * . ARJ    ", 72, 5, 3},
    {"lzh", 11, "    * . LZH    ", 80, 6, 4},
    {"rar", 12, "    * . RAR    ", 88, 7, 5},
    {"pak", 13, "    * . PAK    ", 96, 8, 6},
    {"arc", 14, "    * . ARC    ", 104, 9, 7},
    {"quit", 15, "   Quit ZOKI   ", 112, 1, 8},
}};

register_block carte_mouse_input;
register_block carte_mouse_output;

const carte_entry& entry_number(int number) {
    return carte_entries[static_cast<size_t>(number - 1)];
}

void paint_entry(int number, int foreground, int background) {
    locate(entry_number(number).row, 10);
    set_colours(foreground, background);
    write_line(entry_number(number).label);
}

void paint_normal(int number) {
    paint_entry(number, 11, 10);
}

// Making entry 1 current also switches the text cursor off.
void make_current(int number) {
    if (number == 1) locate(entry_number(number).row, 10, false);
    paint_entry(number, 14, 12);
}

// The entry under the pointer, or 0 when the pointer is over none.
int entry_under_pointer(int x, int y) {
    if (x <= 71 || x >= 185) return 0;
    for (size_t i = 0; i < carte_entries.size(); ++i) {
        if (carte_entries[i].hit_y == y) return static_cast<int>(i) + 1;
    }
    return 0;
}

[[noreturn]] void leave_by_keyboard() {
    set_colours(7, 8);
    clear_screen();
    end_program(0);
}

}  // namespace

void clear_other_entries(std::string_view code) {
    for (size_t i = 0; i < carte_entries.size(); ++i) {
        if (carte_entries[i].code != code) paint_normal(static_cast<int>(i) + 1);
    }
}

zoki_step run_carte(std::string& selected_format_text) {
    if (!mouse_reset_done) {
        call_mouse_function(carte_mouse_input, carte_mouse_output, 0);
        mouse_reset_done = true;
    }
    call_mouse_function(carte_mouse_input, carte_mouse_output, 1);
    int current = 1;
    make_current(current);
    for (;;) {
        selected_format_text = entry_number(current).code;
        std::string key = read_key();
        if (key == "\x1b") leave_by_keyboard();
        if (key == "\r") {
            if (current == quit_entry) leave_by_keyboard();
            paint_normal(current);
            return zoki_step::extraction_dialog;
        }
        if (key == std::string{'\0', scan_down}) {
            paint_normal(current);
            current = entry_number(current).down_entry;
            make_current(current);
            continue;
        }
        if (key == std::string{'\0', scan_up}) {
            paint_normal(current);
            current = entry_number(current).up_entry;
            make_current(current);
            continue;
        }
        call_mouse_function(carte_mouse_input, carte_mouse_output, 3);
        int pointed = entry_under_pointer(carte_mouse_output.cx, carte_mouse_output.dx);
        if (pointed == 0) continue;
        clear_other_entries(selected_format_text);
        if (carte_mouse_output.bx == 1) {
            call_mouse_function(carte_mouse_input, carte_mouse_output, 2);
            paint_normal(pointed);
            if (pointed == quit_entry) end_program(0);
            return zoki_step::extraction_dialog;
        }
        current = pointed;
        make_current(current);
    }
}
