// Turns pictures of the 80x25 text page into the bytes a terminal needs to show them, sending only
// the cells and attributes that differ from what the terminal already shows (a shadow copy).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr int terminal_rows = 25;
inline constexpr int terminal_columns = 80;

struct terminal_cell {
    std::uint8_t code = ' ';
    std::uint8_t attribute = 0x07;  // VGA: bits 0-3 foreground, 4-6 background, 7 blink
    bool operator==(const terminal_cell&) const = default;
};

struct terminal_picture {
    std::array<terminal_cell, terminal_rows * terminal_columns> cells{};  // row-major
    int cursor_row = 1;                                                   // 1-25
    int cursor_column = 1;                                                // 1-80
    bool cursor_visible = true;
};

// How colours are sent: the 16 ANSI colours (VGA numbers with the red and blue bits swapped), or
// the exact VGA palette as 24-bit colours.
enum class colour_form { ansi_16, truecolor };

// The colour form to use: truecolor when COLORTERM says "truecolor" or "24bit".
colour_form colour_form_from_environment();

class terminal_encoder {
  public:
    explicit terminal_encoder(colour_form form) : form_(form) {}

    // The bytes that change what the terminal shows into picture.
    std::string encode(const terminal_picture& picture);
    // Forgets what the terminal shows (after a clear, a resize or a return from suspension): the
    // next encode sends every cell, starting with a full clear.
    void forget();

  private:
    void move_to(std::string& out, int row, int column);
    void set_attribute(std::string& out, std::uint8_t attribute);
    void append_colour(std::string& out, int vga_colour, bool background);

    colour_form form_;
    std::array<std::optional<terminal_cell>, terminal_rows * terminal_columns> shown_{};
    bool cleared_ = false;
    std::optional<std::uint8_t> pen_;  // attribute the terminal writes with
    int row_ = 0;                      // where the terminal's cursor is; 0 unknown
    int column_ = 0;
    std::optional<bool> cursor_shown_;
};
