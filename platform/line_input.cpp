// The console of the start-up screen mode as a GB2312 line device: prompts out, typed lines in,
// converted between GB2312 and UTF-8 on the way. A real run uses the process's standard input and
// output; a headless run plays lines given by the test and keeps what was shown.
#include "platform/line_input.h"

#include <array>
#include <deque>
#include <memory>

#include "machine/display/gb2312/gb2312_conversion.h"
#include "machine/display/gb2312/standard_console.h"
#include "platform/failure_report.h"
#include "platform/internal/platform_backend.h"

namespace {

struct headless_console_state {
    bool active = false;
    std::deque<std::string> lines;
    std::string shown;
};

headless_console_state headless_console;
bool console_at_line_start = true;

void show_utf8(std::string_view utf8_text) {
    if (headless_console.active) {
        headless_console.shown += utf8_text;
    } else {
        machine::write_standard_output(utf8_text);
    }
    if (!utf8_text.empty()) console_at_line_start = utf8_text.back() == '\n';
}

// The text page shown on the console as lines: each row whose text changed since it was last
// shown is written out on a line of its own, in row order.
class console_text_display final : public text_display {
  public:
    void show(const text_frame& frame, const std::bitset<text_rows>&) override {
        for (int row = 0; row < text_rows; ++row) {
            std::string text;
            for (int column = 0; column < text_columns; ++column) {
                const std::uint8_t code = frame.cells[row * text_columns + column].code;
                text += code >= 0x20 && code < 0x7F ? static_cast<char>(code) : ' ';
            }
            text.erase(text.find_last_not_of(' ') + 1);
            if (text == shown_rows_[row]) continue;
            shown_rows_[row] = text;
            if (text.empty()) continue;
            show_utf8((console_at_line_start ? "" : "\n") + text + "\n");
        }
    }
    void give_back() override {}

  private:
    std::array<std::string, text_rows> shown_rows_;
};

// Keys from the console; Enter for a line end, and for the end of the input.
class console_input final : public input_source {
  public:
    std::string read_key(std::chrono::milliseconds idle_wait) override {
        machine::console_key key =
            machine::read_standard_input_key(static_cast<int>(idle_wait.count()));
        if (key.ended) return "\r";
        if (!key.byte) return {};
        return std::string(1, *key.byte == '\n' ? '\r' : *key.byte);
    }
    pointer_state read_pointer() override { return {}; }
    void discard_keys() override { machine::discard_standard_input_keys(); }
};

// The length of the UTF-8 sequence that starts with lead, 1 for a byte that starts none.
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// GB2312 bytes of a typed line; each character without a GB2312 form becomes one 0x00 byte.
std::string gb2312_of_typed_line(std::string_view utf8_line) {
    std::string gb2312;
    while (!utf8_line.empty()) {
        machine::text_conversion part = machine::gb2312_from_utf8(utf8_line);
        gb2312 += part.text;
        if (part.complete) break;
        gb2312 += '\0';
        utf8_line.remove_prefix(part.failed_at);
        std::size_t length = utf8_sequence_length(static_cast<unsigned char>(utf8_line.front()));
        utf8_line.remove_prefix(std::min(length, utf8_line.size()));
    }
    return gb2312;
}

// UTF-8 for showing GB2312 text; a byte with no character shows as U+FFFD.
std::string utf8_of_shown_text(std::string_view gb2312_text) {
    std::string utf8;
    while (!gb2312_text.empty()) {
        machine::text_conversion part = machine::utf8_from_gb2312(gb2312_text);
        utf8 += part.text;
        if (part.complete) break;
        utf8 += "\uFFFD";
        gb2312_text.remove_prefix(part.failed_at + 1);
    }
    return utf8;
}

// What was written on the text page (a command's output) comes out before the console's next
// text, so that both appear in the order they were written.
void show_text_page_first() {
    if (!headless_console.active) present_screen(true);
}

}  // namespace

void reset_line_input() {
    headless_console = {};
    console_at_line_start = true;
}

void write_console_text(std::string_view gb2312_text) {
    show_text_page_first();
    show_utf8(utf8_of_shown_text(gb2312_text));
}

std::string input_console_line() {
    std::optional<std::string> typed;
    bool echo_here = true;
    if (headless_console.active) {
        if (!headless_console.lines.empty()) {
            typed = std::move(headless_console.lines.front());
            headless_console.lines.pop_front();
        }
    } else if (!headless_run()) {
        echo_here = !machine::standard_input_is_terminal();
        typed = machine::read_standard_input_line();
    }
    if (!typed) stop_with_failure(input_past_end_of_file, "line input");
    show_text_page_first();
    if (echo_here) show_utf8(*typed + "\n");
    return gb2312_of_typed_line(*typed);
}

void use_console_as_start_screen() {
    if (headless_run()) return;
    if (text_display* taken = installed_text_display()) taken->give_back();
    install_text_display(std::make_unique<console_text_display>());
    install_input_source(std::make_unique<console_input>());
}

void set_headless_console_lines(std::vector<std::string> utf8_lines) {
    headless_console.active = true;
    headless_console.lines.assign(std::make_move_iterator(utf8_lines.begin()),
                                  std::make_move_iterator(utf8_lines.end()));
    headless_console.shown.clear();
}

std::string headless_console_output() {
    return headless_console.shown;
}
