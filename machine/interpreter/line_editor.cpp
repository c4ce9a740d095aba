// The prompt's line editor: the editing keys' effect on the line, and the bytes that redraw only
// the part of the line that changed (backspaces to reach it, the new characters, blanks over
// characters that went, backspaces back to the cursor).
#include "machine/interpreter/line_editor.h"

#include <cstdint>

#include "machine/display/terminal_cp437.h"

namespace dos {

namespace {

// Extended keys: "\0" and the scan code.
constexpr char key_f1 = 59, key_f3 = 61, key_f7 = 65, key_home = 71, key_up = 72, key_left = 75,
               key_right = 77, key_end = 79, key_down = 80, key_insert = 82, key_delete = 83;

// One character as the terminal shows it: code page 437 in UTF-8.
std::string shown(char character) {
    return std::string(cp437_to_utf8(static_cast<std::uint8_t>(character)));
}

std::string shown(std::string_view text) {
    std::string out;
    for (char character : text) out += shown(character);
    return out;
}

std::string backspaces(std::size_t count) {
    return std::string(count, '\b');
}

}  // namespace

void line_editor::start(std::string prompt) {
    prompt_ = std::move(prompt);
    line_.clear();
    cursor_ = 0;
    insert_ = false;
    finished_ = false;
    recalled_ = history_.size();
}

std::string line_editor::show(std::string line, std::size_t cursor) {
    std::size_t same = 0;
    while (same < line.size() && same < line_.size() && line[same] == line_[same]) ++same;
    std::string out;
    // To the first changed character, from where the cursor is.
    if (cursor_ > same) {
        out += backspaces(cursor_ - same);
    } else {
        out += shown(std::string_view(line_).substr(cursor_, same - cursor_));
    }
    out += shown(std::string_view(line).substr(same));
    std::size_t at = line.size();
    if (line_.size() > line.size()) {
        out += std::string(line_.size() - line.size(), ' ');
        at = line_.size();
    }
    out += backspaces(at - cursor);
    line_ = std::move(line);
    cursor_ = cursor;
    return out;
}

std::string line_editor::type(char character, bool overwrite) {
    std::string line = line_;
    if (overwrite && cursor_ < line.size()) {
        line[cursor_] = character;
    } else if (line.size() < longest_line) {
        line.insert(cursor_, 1, character);
    } else {
        return "";
    }
    return show(std::move(line), cursor_ + 1);
}

std::string line_editor::list_history() const {
    std::string out = "\r\n";
    for (std::size_t index = 0; index < history_.size(); ++index) {
        out += std::to_string(index + 1) + ": " + shown(history_[index]) + "\r\n";
    }
    out += prompt_ + shown(line_) + backspaces(line_.size() - cursor_);  // as it was written
    return out;
}

std::string line_editor::take(std::string_view key) {
    if (finished_ || key.empty()) return "";
    if (key.size() == 2 && key[0] == '\0') {
        switch (key[1]) {
            case key_left:
                return cursor_ > 0 ? show(line_, cursor_ - 1) : "";
            case key_right:
                return cursor_ < line_.size() ? show(line_, cursor_ + 1) : "";
            case key_home:
                return show(line_, 0);
            case key_end:
                return show(line_, line_.size());
            case key_delete:
                if (cursor_ >= line_.size()) return "";
                return show(std::string(line_).erase(cursor_, 1), cursor_);
            case key_insert:
                insert_ = !insert_;
                return "";
            case key_f1:
                return cursor_ < last_line_.size() ? type(last_line_[cursor_], true) : "";
            case key_f3: {
                std::string out;
                while (cursor_ < last_line_.size()) out += type(last_line_[cursor_], true);
                return out;
            }
            case key_up:
                if (recalled_ == 0) return "";
                --recalled_;
                return show(history_[recalled_], history_[recalled_].size());
            case key_down:
                if (recalled_ + 1 >= history_.size()) return "";
                ++recalled_;
                return show(history_[recalled_], history_[recalled_].size());
            case key_f7:
                return list_history();
            default:
                return "";
        }
    }
    if (key.size() != 1) return "";
    const char character = key[0];
    switch (character) {
        case '\r':
            finished_ = true;
            last_line_ = line_;
            if (!line_.empty() && (history_.empty() || history_.back() != line_)) {
                history_.push_back(line_);
            }
            return show(line_, line_.size()) + "\r\n";
        case '\b':
            if (cursor_ == 0) return "";
            return show(std::string(line_).erase(cursor_ - 1, 1), cursor_ - 1);
        case '\x1b':
            return show("", 0);
        default:
            break;
    }
    if (static_cast<unsigned char>(character) < 0x20) return "";  // Tab, Ctrl keys: not used
    return type(character, !insert_);
}

}  // namespace dos
