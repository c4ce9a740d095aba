// The shadow-buffer encoder: cells compared with what was last sent, runs of changed cells sent
// with as few cursor moves and colour changes as possible, then the cursor placed and shown.
#include "machine/display/terminal_encoder.h"

#include <cstdlib>
#include <string_view>

#include "machine/display/terminal_cp437.h"

namespace {

// The VGA palette: 00, AA, 55 and FF levels, brown with its green halved.
constexpr std::uint32_t vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// VGA numbers colours blue=1, red=4; ANSI numbers them red=1, blue=4.
int ansi_index(int vga_colour) {
    return (vga_colour & 0x0A) | ((vga_colour & 1) << 2) | ((vga_colour & 4) >> 2);
}

void append_number(std::string& out, int value) {
    out += std::to_string(value);
}

}  // namespace

colour_form colour_form_from_environment() {
    const char* value = std::getenv("COLORTERM");
    if (value == nullptr) return colour_form::ansi_16;
    const std::string_view colorterm(value);
    return colorterm == "truecolor" || colorterm == "24bit" ? colour_form::truecolor
                                                            : colour_form::ansi_16;
}

void terminal_encoder::forget() {
    shown_.fill(std::nullopt);
    cleared_ = false;
    pen_.reset();
    row_ = 0;
    column_ = 0;
    cursor_shown_.reset();
}

void terminal_encoder::move_to(std::string& out, int row, int column) {
    if (row == row_ && column == column_) return;
    out += "\x1b[";
    if (row != 1 || column != 1) {
        append_number(out, row);
        if (column != 1) {
            out += ';';
            append_number(out, column);
        }
    }
    out += 'H';
    row_ = row;
    column_ = column;
}

void terminal_encoder::append_colour(std::string& out, int vga_colour, bool background) {
    out += ';';
    if (form_ == colour_form::truecolor) {
        const std::uint32_t rgb = vga_palette[vga_colour];
        out += background ? "48;2;" : "38;2;";
        append_number(out, static_cast<int>(rgb >> 16));
        out += ';';
        append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
        out += ';';
        append_number(out, static_cast<int>(rgb & 0xFF));
        return;
    }
    const int ansi = ansi_index(vga_colour);
    if (background) {
        append_number(out, 40 + ansi);
    } else {
        append_number(out, ansi >= 8 ? 90 + ansi - 8 : 30 + ansi);
    }
}

// Only the parts that differ from the pen are sent; the first use resets everything.
void terminal_encoder::set_attribute(std::string& out, std::uint8_t attribute) {
    if (pen_ == attribute) return;
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    std::string parameters;
    if (!pen_) {
        parameters = "0";
        if (blink) parameters += ";5";
        append_colour(parameters, foreground, false);
        append_colour(parameters, background, true);
    } else {
        const std::uint8_t old = *pen_;
        if (((old & 0x80) != 0) != blink) parameters += blink ? ";5" : ";25";
        if ((old & 0x0F) != foreground) append_colour(parameters, foreground, false);
        if (((old >> 4) & 0x07) != background) append_colour(parameters, background, true);
        parameters.erase(0, 1);
    }
    out += "\x1b[";
    out += parameters;
    out += 'm';
    pen_ = attribute;
}

std::string terminal_encoder::encode(const terminal_picture& picture) {
    std::string out;
    const bool cursor_wanted = picture.cursor_visible;
    bool cursor_hidden_for_drawing = false;
    auto hide_cursor_while_drawing = [&] {
        if (cursor_hidden_for_drawing || cursor_shown_ == false) return;
        out += "\x1b[?25l";
        cursor_shown_ = false;
        cursor_hidden_for_drawing = true;
    };
    if (!cleared_) {
        hide_cursor_while_drawing();
        set_attribute(out, 0x07);
        out += "\x1b[2J";
        // The cleared terminal shows blanks in the current pen, light grey on black.
        shown_.fill(terminal_cell{' ', 0x07});
        cleared_ = true;
    }
    for (int row = 1; row <= terminal_rows; ++row) {
        for (int column = 1; column <= terminal_columns; ++column) {
            const auto index = static_cast<std::size_t>((row - 1) * terminal_columns + column - 1);
            const terminal_cell& wanted = picture.cells[index];
            if (shown_[index] == wanted) continue;
            hide_cursor_while_drawing();
            move_to(out, row, column);
            set_attribute(out, wanted.attribute);
            out += cp437_to_utf8(wanted.code);
            shown_[index] = wanted;
            // Autowrap is off: after the last column the cursor stays on it.
            column_ = column < terminal_columns ? column + 1 : 0;
        }
    }
    if (cursor_wanted) {
        move_to(out, picture.cursor_row, picture.cursor_column);
        if (cursor_shown_ != true) {
            out += "\x1b[?25h";
            cursor_shown_ = true;
        }
    } else if (cursor_shown_ != false) {
        out += "\x1b[?25l";
        cursor_shown_ = false;
    }
    return out;
}
