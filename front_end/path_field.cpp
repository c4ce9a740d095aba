// The one-line path entry field of the path panel: up to 24 characters typed at columns
// 47-70 in white on black, with Backspace, and arrow keys that change nothing. The typed text
// goes unchanged into a command line, so keys that would change what that line does are
// refused: a blank, < > | ", control characters and extended keys other than the arrows.
#include <string>
#include <string_view>

#include "front_end/zoki.h"
#include "platform/key_read.h"
#include "platform/text_screen.h"

namespace {

constexpr int full_field_column = path_field_column + path_length_limit;  // 71

int cursor_column_of(const std::string& text) {
    return path_field_column + static_cast<int>(text.size());
}

bool is_arrow_key(const std::string& key) {
    return key.size() == 2 && key[0] == '\0' &&
           (key[1] == scan_up || key[1] == scan_down || key[1] == scan_left ||
            key[1] == scan_right);
}

// A single byte that may stand in a DOS path on a command line: no blank, no control
// character, none of the redirection and quoting characters.
bool is_path_character(const std::string& key) {
    if (key.size() != 1) return false;
    unsigned char code = static_cast<unsigned char>(key[0]);
    if (code <= ' ' || code == 127) return false;
    return code != '<' && code != '>' && code != '|' && code != '"';
}

void blank_two_cells_at(int row, int column) {
    locate(row, column);
    set_colours(15, 0);
    write_blanks(2);
    locate(row, column);
}

void refuse_key(int row) {
    locate(row, full_field_column);
    set_colours(15, 0);
    write_blanks(1);
    set_colours(15, 1);
    write_blanks(1);
}

}  // namespace

void open_path_field(int row, std::string_view label, std::string& text) {
    locate(row, path_field_column);
    set_colours(15, 0);
    write_blanks(25);
    locate(row, 35);
    set_colours(15, 1);
    write_text(label);
    text.clear();
}

std::string edit_path_pass(int row, std::string& text) {
    locate(row, cursor_column_of(text), true);
    set_colours(15, 0);
    std::string key = read_key();
    if (key.empty() || key == "\r" || key == "\x1b") return key;
    if (key == "\b") {
        if (!text.empty()) text.pop_back();
        blank_two_cells_at(row, cursor_column_of(text));
        return key;
    }
    int column = cursor_column_of(text);
    if (is_arrow_key(key)) {
        if (column < full_field_column) {
            blank_two_cells_at(row, column);
        } else {
            refuse_key(row);
        }
        return key;
    }
    if (column < full_field_column && is_path_character(key)) {
        write_text(key);
        text += key;
        return key;
    }
    refuse_key(row);
    return key;
}
