// The real run's display and input on a terminal: the text page shown through the shadow-buffer
// encoder, keys and the pointer read through the terminal keyboard, a clear message instead of
// the picture while the terminal is smaller than 80x25. The terminal is taken over at the first
// key read, when the program starts working full-screen (or, for a program that asks for it, at
// the first show of what it wrote on the text page); a program that never reads a key (the
// painter's usage lines, the title maker's console questions) leaves the terminal as it is, and
// what it wrote on the text page is left behind as plain lines when it ends, as on DOS.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "machine/display/terminal_cp437.h"
#include "machine/display/terminal_encoder.h"
#include "machine/display/terminal_session.h"
#include "machine/input/terminal_keyboard.h"
#include "platform/internal/platform_backend.h"
#include "platform/internal/program_control.h"
#include "platform/program_lifecycle.h"

namespace {

bool terminal_given_back = false;
bool take_at_first_show = false;  // the program works full-screen from its first screen write

// The rows down to the last one with anything on it, trailing blanks dropped.
void leave_page_as_lines(const text_frame& frame) {
    std::string text;
    std::string pending_rows;  // blank rows kept until a later row has something
    for (int row = 0; row < text_rows; ++row) {
        std::string line;
        std::size_t length = 0;
        for (int column = 0; column < text_columns; ++column) {
            const std::uint8_t code =
                frame.cells[static_cast<std::size_t>(row * text_columns + column)].code;
            line += cp437_to_utf8(code);
            if (code != ' ' && code != 0) length = line.size();
        }
        line.resize(length);
        pending_rows += line + "\n";
        if (length > 0) {
            text += pending_rows;
            pending_rows.clear();
        }
    }
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Takes the terminal over on first use (never again once the program gave it back at its end).
void use_terminal() {
    if (!terminal_session_active() && !terminal_given_back) {
        start_terminal_session(STDIN_FILENO, STDOUT_FILENO);
    }
}

class terminal_text_display final : public text_display {
  public:
    terminal_text_display() : encoder_(colour_form_from_environment()) {}
    ~terminal_text_display() override;

    void show(const text_frame& frame, const std::bitset<text_rows>&) override {
        if (!terminal_session_active()) {
            if (!take_at_first_show || terminal_given_back) return;
            use_terminal();
            encoder_.forget();
        }
        const terminal_size size = current_terminal_size();
        if (size.rows < terminal_rows || size.columns < terminal_columns) {
            show_size_message(size);
            return;
        }
        too_small_ = false;
        terminal_picture picture;
        for (std::size_t i = 0; i < picture.cells.size(); ++i) {
            picture.cells[i] = terminal_cell{frame.cells[i].code, frame.cells[i].attribute};
        }
        picture.cursor_row = frame.cursor_row;
        picture.cursor_column = frame.cursor_column;
        picture.cursor_visible = frame.cursor_visible;
        write_to_terminal(encoder_.encode(picture));
    }

    void give_back() override {
        if (terminal_given_back) return;
        terminal_given_back = true;
        if (terminal_session_active()) {
            end_terminal_session();
        } else {
            leave_page_as_lines(current_text_frame());
        }
    }

    void forget_shown() { encoder_.forget(); }

  private:
    void show_size_message(const terminal_size& size) {
        encoder_.forget();
        if (too_small_ && size.rows == shown_size_.rows && size.columns == shown_size_.columns) {
            return;
        }
        too_small_ = true;
        shown_size_ = size;
        const std::string message =
            "This program needs a terminal of at least 80 x 25;\r\nthis one is " +
            std::to_string(size.columns) + " x " + std::to_string(size.rows) +
            ". Please enlarge it.";  // two lines, so that no word is cut at the edge
        write_to_terminal("\x1b[0m\x1b[2J\x1b[H\x1b[?7h" + message + "\x1b[?7l");
    }

    terminal_encoder encoder_;
    bool too_small_ = false;
    terminal_size shown_size_;
};

terminal_text_display* terminal_display = nullptr;

terminal_text_display::~terminal_text_display() {
    if (terminal_display == this) terminal_display = nullptr;
}

// Without a terminal the text page cannot be shown full-screen: what was written on it is left
// as lines on the standard output at the end. A program that works full-screen from its first
// write (ZOKI) cannot select its text mode at all: it is told so and ends before it does anything.
class no_terminal_display final : public text_display {
  public:
    void show(const text_frame&, const std::bitset<text_rows>&) override {}
    void text_mode_selected() override {
        if (!take_at_first_show) return;
        std::fprintf(stderr,
                     "%s: not started from a terminal, so the text screen cannot be shown\n",
                     program_invocation_short_name);
        end_program(1);
    }
    void give_back() override {
        if (given_back_) return;
        given_back_ = true;
        leave_page_as_lines(current_text_frame());
    }

  private:
    bool given_back_ = false;
};

// Without a terminal, keys are still read from the standard input (a pipe or a file) through the
// same decoder; the first key read on the text screen notes on the standard error that the
// screen itself is not shown.
class no_terminal_input final : public input_source {
  public:
    no_terminal_input() : keyboard_(STDIN_FILENO) {}

    std::string read_key(std::chrono::milliseconds idle_wait) override {
        if (!noted_ && current_video_mode() == video_mode::text) {
            noted_ = true;
            std::fprintf(stderr,
                         "%s: not started from a terminal, so the text screen is not shown\n",
                         program_invocation_short_name);
        }
        keyboard_.pump(idle_wait);
        if (auto key = keyboard_.next_key()) return key->key;
        return {};
    }
    pointer_state read_pointer() override { return {}; }
    void discard_keys() override { keyboard_.discard(); }
    bool input_ended() override { return keyboard_.ended(); }
    std::string take_raw_input() override { return keyboard_.take_raw_keys(); }

  private:
    terminal_keyboard keyboard_;
    bool noted_ = false;
};

class terminal_input final : public input_source {
  public:
    terminal_input() : keyboard_(STDIN_FILENO) {}

    std::string read_key(std::chrono::milliseconds idle_wait) override {
        if (!terminal_session_active()) {
            use_terminal();
            request_full_show();
        }
        if (take_terminal_redraw_request() && terminal_display != nullptr) {
            terminal_display->forget_shown();
            request_full_show();
            present_screen(true);
        }
        keyboard_.pump(idle_wait);
        if (auto key = keyboard_.next_key()) return key->key;
        return {};
    }

    pointer_state read_pointer() override {
        const terminal_pointer& pointer = keyboard_.pointer();
        const int column = std::clamp(pointer.column, 1, text_columns);
        const int row = std::clamp(pointer.row, 1, screen_rows());
        const int cell_height = current_video_mode() == video_mode::graphics ? 16 : 8;
        return pointer_state{pointer.buttons, 8 * (column - 1), cell_height * (row - 1)};
    }

    void discard_keys() override { keyboard_.discard(); }
    bool input_ended() override { return keyboard_.ended(); }
    std::string take_raw_input() override { return keyboard_.take_raw_keys(); }

  private:
    terminal_keyboard keyboard_;
};

}  // namespace

void take_terminal_when_first_shown() {
    take_at_first_show = true;
}

void start_real_machine() {
    take_at_first_show = false;
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        auto display = std::make_unique<terminal_text_display>();
        terminal_display = display.get();
        install_text_display(std::move(display));
        install_input_source(std::make_unique<terminal_input>());
    } else {
        install_text_display(std::make_unique<no_terminal_display>());
        install_input_source(std::make_unique<no_terminal_input>());
    }
}
