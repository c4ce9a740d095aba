// The main screen: the banner of repeated titles, title and credit bars, the menu box with
// its nine labels, the path panel with its hint and the key-help box. Later writes cover
// earlier ones, so the order of the writes is part of the picture.
#include <array>
#include <string>
#include <string_view>

#include "front_end/zoki.h"
#include "platform/reals.h"
#include "platform/text_screen.h"

namespace {

constexpr std::string_view title = "Zim-Oxbrell Korvantide Ilmarest";
constexpr std::string_view credit = "Distributed as shareware. Design by ...";
constexpr std::string_view designer_name = "A. Nonymous";

// The title with its blanks doubled and three blanks after it, repeated without end; each
// banner line is an 80-character cut from it.
std::string banner_line(int unit_offset) {
    const std::string unit = "Zim-Oxbrell  Korvantide  Ilmarest   ";
    std::string line;
    for (int i = 0; i < text_columns; ++i) {
        line += unit[static_cast<size_t>(unit_offset + i) % unit.size()];
    }
    return line;
}

constexpr std::array<int, 5> banner_offsets = {0, 4, 7, 11, 14};

constexpr std::array<std::string_view, 8> format_labels = {
    "* . DDI", "* . IMG", "* . ZIP", "* . ARJ", "* . LZH", "* . RAR", "* . PAK", "* . ARC"};

void write_initial(int column, int foreground, int title_offset, bool line_end) {
    locate(1, column);
    set_colours(foreground, 3);
    std::string_view initial = title.substr(static_cast<size_t>(title_offset), 1);
    if (line_end) {
        write_line(initial);
    } else {
        write_text(initial);
    }
}

void draw_banner() {
    std::array<std::string, 5> lines;
    for (size_t k = 0; k < lines.size(); ++k) lines[k] = banner_line(banner_offsets[k]);
    for (real a = 1; a <= 25; a += 5) {
        set_colours(0, 7);
        write_text(lines[0]);
        for (real k = 2; k <= 5; k += 1) {
            locate(round_to_integer(a + k - 1), 1);
            set_colours(0, 7);
            write_text(lines[static_cast<size_t>(round_to_integer(k)) - 1]);
        }
    }
}

void draw_title_and_credit_bars() {
    set_colours(7, 3);
    locate(1, 1);
    write_blanks(80);
    locate(25, 1);
    write_blanks(80);

    locate(1, 26);
    set_colours(15, 3);
    write_text(title);
    write_blanks(14);
    write_text("Ver 1.5p");
    write_initial(26, 9, 0, true);
    write_initial(30, 10, 4, true);
    write_initial(38, 14, 12, true);
    write_initial(49, 12, 23, false);

    locate(25, 25);
    set_colours(15, 11);
    write_text(credit);
    locate(25, 61);
    set_colours(14, 11);
    write_text(designer_name);
}

void draw_menu_box() {
    locate(6, 8);
    set_colours(10, 13);
    write_blanks(19);
    set_colours(11, 2);
    for (real row = 7; row <= 16; row += 1) {
        locate(round_to_integer(row), 8);
        write_blanks(19);
    }
    for (size_t i = 0; i < format_labels.size(); ++i) {
        locate(7 + static_cast<int>(i), 14);
        write_line(format_labels[i]);
    }
    locate(15, 13);
    write_line("Quit ZOKI");
    locate(6, 15);
    set_colours(2, 13);
    write_line("Carte");
    for (real row = 7; row <= 16; row += 1) {
        locate(round_to_integer(row), 27);
        set_colours(0, 0);
        write_blanks(2);
        write_line_end();
    }
    locate(17, 10);
    write_blanks(19);
}

void draw_path_panel_and_key_help() {
    locate(5, 34);
    set_colours(9, 14);
    write_blanks(39);
    for (real row = 6; row <= 17; row += 1) {
        locate(round_to_integer(row), 34);
        set_colours(15, 1);
        write_blanks(39);
        set_colours(0, 0);
        write_blanks(2);
        write_line_end();
    }
    locate(18, 36);
    set_colours(0, 0);
    write_blanks(39);

    locate(19, 34);
    set_colours(9, 11);
    write_blanks(39);
    locate(20, 34);
    set_colours(15, 9);
    write_blanks(39);
    set_colours(0, 0);
    write_blanks(2);
    write_line_end();
    locate(21, 36);
    write_blanks(39);

    locate(19, 53);
    set_colours(1, 11);
    write_line("Key");
    locate(20, 50);
    set_colours(14, 13);
    write_line("ESC");
    locate(20, 55);
    set_colours(15, 9);
    write_line("quit");

    restore_arrow_key_hint();
    locate(5, 52);
    set_colours(1, 14);
    write_line("Path");
}

}  // namespace

void restore_arrow_key_hint() {
    locate(13, 43);
    set_colours(15, 9);
    write_line("Use    to select carte");
    locate(13, 47);
    set_colours(14, 13);
    write_character(24);
    write_character(25);
    write_line_end();
}

void draw_main_screen() {
    select_text_mode();
    clear_screen();
    draw_banner();
    draw_title_and_credit_bars();
    draw_menu_box();
    draw_path_panel_and_key_help();
}
