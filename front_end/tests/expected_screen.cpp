// The hand-built pictures of ZOKI's splash and main screens, written from the screen layout
// region by region, independently of the drawing code they check.
#include "front_end/tests/expected_screen.h"

#include <sstream>

#include "platform/text_screen.h"

std::uint8_t shown_attribute(int foreground, int background) {
    int attribute = (foreground % 16) | ((background % 8) << 4) | (foreground >= 16 ? 0x80 : 0);
    return static_cast<std::uint8_t>(attribute);
}

void expected_screen::fill(int row, int first, int last, int foreground, int background) {
    fill_character(row, first, last, ' ', foreground, background);
}

void expected_screen::fill_character(int row, int first, int last, std::uint8_t code,
                                     int foreground, int background) {
    for (int column = first; column <= last; ++column) {
        cells_[row - 1][column - 1] = {code, shown_attribute(foreground, background)};
    }
}

void expected_screen::text(int row, int column, std::string_view bytes, int foreground,
                           int background) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        cells_[row - 1][column - 1 + i] = {static_cast<std::uint8_t>(bytes[i]),
                                           shown_attribute(foreground, background)};
    }
}

expected_cell expected_screen::at(int row, int column) const {
    return cells_[row - 1][column - 1];
}

std::string differences_from_screen(const expected_screen& expected) {
    std::ostringstream out;
    int count = 0;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            text_cell actual = read_cell(row, column);
            expected_cell wanted = expected.at(row, column);
            if (actual.code == wanted.code && actual.attribute == wanted.attribute) continue;
            if (++count <= 12) {
                out << "row " << row << " column " << column << ": expected code "
                    << int(wanted.code) << " attribute 0x" << std::hex << int(wanted.attribute)
                    << ", got code " << std::dec << int(actual.code) << " attribute 0x" << std::hex
                    << int(actual.attribute) << std::dec << "\n";
            }
        }
    }
    if (count > 12) out << "... " << count << " cells differ in all\n";
    if (count > 0) out << screen_text();
    return out.str();
}

std::string screen_text() {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            unsigned char code = read_cell(row, column).code;
            text += (code >= 32 && code < 127) ? static_cast<char>(code) : '.';
        }
        text += '\n';
    }
    return text;
}

expected_screen expected_splash_screen() {
    expected_screen screen;
    for (int row = 1; row <= 25; ++row) screen.fill(row, 1, 80, 8, 1);
    const std::string dark(47, '\xB2');
    const std::string line(35, '\xCD');
    const std::string inner(35, ' ');
    screen.text(5, 20, dark, 8, 8);
    screen.text(6, 20, dark, 8, 8);
    screen.text(7, 20, "\xB2\xB2\xB2\xB2 \xC9" + line + "\xBB \xB2\xB2\xB2\xB2", 8, 8);
    for (int row = 8; row <= 16; ++row) {
        screen.text(row, 20, "\xB2\xB2\xB2\xB2 \xBA" + inner + "\xBA \xB1\xB1\xB2\xB2", 8, 8);
    }
    screen.text(17, 20, "\xB2\xB2\xB2\xB2 \xC8" + line + "\xBC \xB1\xB1\xB2\xB2", 8, 8);
    screen.text(18, 20, "\xB2\xB2\xB2\xB2\xB2\xB2" + std::string(39, '\xB1') + "\xB2\xB2", 8, 8);
    screen.text(19, 20, dark, 8, 8);
    screen.text(8, 28, "Zim-Oxbrell Korvantide Ilmarest", 3, 8);
    screen.text(10, 38, "Version 1.5", 12, 8);
    screen.text(12, 32, "Archive unpacking helper", 2, 8);
    screen.text(14, 39, "1994-1996", 14, 8);
    screen.text(16, 32, "Free to copy and share.", 7, 8);
    screen.text(22, 30, "Press Any Key Continue !", 4, 1);
    return screen;
}

expected_screen expected_main_screen() {
    expected_screen screen;
    const std::string unit = "Zim-Oxbrell  Korvantide  Ilmarest   ";
    const int offsets[5] = {0, 4, 7, 11, 14};
    for (int row = 1; row <= 25; ++row) {
        std::string line;
        for (int i = 0; i < 80; ++i) line += unit[(offsets[(row - 1) % 5] + i) % unit.size()];
        screen.text(row, 1, line, 0, 7);
    }
    // Title bar with its coloured initials, credit bar with the designer's name.
    screen.fill(1, 1, 80, 7, 3);
    screen.text(1, 26, "Zim-Oxbrell Korvantide Ilmarest", 15, 3);
    screen.fill(1, 57, 70, 15, 3);
    screen.text(1, 71, "Ver 1.5p", 15, 3);
    screen.text(1, 26, "Z", 9, 3);
    screen.text(1, 30, "O", 10, 3);
    screen.text(1, 38, "K", 14, 3);
    screen.text(1, 49, "I", 12, 3);
    screen.fill(25, 1, 80, 7, 3);
    screen.text(25, 25, "Distributed as shareware. Design by ", 15, 3);
    screen.text(25, 61, "A. Nonymous", 14, 3);
    // Menu box.
    screen.fill(6, 8, 26, 10, 5);
    screen.text(6, 15, "Carte", 2, 5);
    for (int row = 7; row <= 16; ++row) {
        screen.fill(row, 8, 26, 11, 2);
        screen.fill(row, 27, 28, 0, 0);
    }
    screen.fill(17, 10, 28, 0, 0);
    const char* labels[8] = {"* . DDI", "* . IMG", "* . ZIP", "* . ARJ",
                             "* . LZH", "* . RAR", "* . PAK", "* . ARC"};
    for (int i = 0; i < 8; ++i) screen.text(7 + i, 14, labels[i], 11, 2);
    screen.text(15, 13, "Quit ZOKI", 11, 2);
    // Path panel.
    screen.fill(5, 34, 72, 9, 6);
    screen.text(5, 52, "Path", 1, 6);
    for (int row = 6; row <= 17; ++row) {
        screen.fill(row, 34, 72, 15, 1);
        screen.fill(row, 73, 74, 0, 0);
    }
    screen.fill(18, 36, 74, 0, 0);
    screen.text(13, 43, "Use    to select carte", 15, 1);
    screen.text(13, 47, "\x18\x19", 14, 5);
    // Key-help box.
    screen.fill(19, 34, 72, 9, 3);
    screen.text(19, 53, "Key", 1, 3);
    screen.fill(20, 34, 72, 15, 1);
    screen.fill(20, 73, 74, 0, 0);
    screen.text(20, 50, "ESC", 14, 5);
    screen.text(20, 55, "quit", 15, 1);
    screen.fill(21, 36, 74, 0, 0);
    return screen;
}

void paint_expected_entry(expected_screen& screen, int entry, bool highlighted) {
    const char* labels[9] = {"    * . DDI    ", "    * . IMG    ", "    * . ZIP    ",
                             "    * . ARJ    ", "    * . LZH    ", "    * . RAR    ",
                             "    * . PAK    ", "    * . ARC    ", "   Quit ZOKI   "};
    if (highlighted) {
        screen.text(6 + entry, 10, labels[entry - 1], 14, 4);
    } else {
        screen.text(6 + entry, 10, labels[entry - 1], 11, 2);
    }
}

expected_screen expected_main_screen_with_highlight(int entry) {
    expected_screen screen = expected_main_screen();
    paint_expected_entry(screen, entry, true);
    return screen;
}
