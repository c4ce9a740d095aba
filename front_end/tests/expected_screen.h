// A picture of the 80x25 text screen built by hand in a test, cell by cell, and its comparison
// with what the program left on the headless screen (characters and shown attributes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct expected_cell {
    std::uint8_t code = ' ';
    std::uint8_t attribute = 0x07;
};

// The attribute byte as the display shows it: foreground mod 16, background mod 8, blink bit.
std::uint8_t shown_attribute(int foreground, int background);

class expected_screen {
  public:
    // Blank cells in the given colours over columns first..last of a row.
    void fill(int row, int first, int last, int foreground, int background);
    void fill_character(int row, int first, int last, std::uint8_t code, int foreground,
                        int background);
    void text(int row, int column, std::string_view bytes, int foreground, int background);
    expected_cell at(int row, int column) const;

  private:
    std::array<std::array<expected_cell, 80>, 25> cells_{};
};

// Empty when the headless screen matches; otherwise a list of the first differing cells.
std::string differences_from_screen(const expected_screen& expected);
// The screen rows as text, for failure messages.
std::string screen_text();

// The pictures of ZOKI's two fixed screens.
expected_screen expected_splash_screen();
expected_screen expected_main_screen();
// The main screen with one menu entry (1-9) painted highlighted.
expected_screen expected_main_screen_with_highlight(int entry);
void paint_expected_entry(expected_screen& screen, int entry, bool highlighted);
