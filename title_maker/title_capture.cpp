// The steps of QUELTA in the order they run. The prompts are GB2312: "显示汉字" (display Chinese
// characters) and "色彩" (colour).
#include "title_maker/title_capture.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "picture/block_save.h"
#include "picture/screen_capture.h"
#include "platform/command_runner.h"
#include "platform/failure_report.h"
#include "platform/graphics_screen.h"
#include "platform/line_input.h"
#include "platform/program_lifecycle.h"
#include "platform/text_screen.h"
#include "title_maker/answers.h"

std::string title_text;
real title_colour = 0;

namespace {

constexpr std::string_view text_prompt = "\xCF\xD4\xCA\xBE\xBA\xBA\xD7\xD6";
constexpr std::string_view colour_prompt = "\xC9\xAB\xB2\xCA";

void refuse_answer() {
    write_console_text("\nRedo from start\n");
}

}  // namespace

void make_backup_copy() {
    run_command_line("copy title.usr title.old>nul");
}

void ask_title_text() {
    for (;;) {
        write_console_text(text_prompt);
        write_console_text("? ");
        std::optional<std::string> answer = title_text_of_answer(input_console_line());
        if (answer) {
            title_text = *answer;
            return;
        }
        refuse_answer();
    }
}

void ask_title_colour() {
    for (;;) {
        write_console_text(colour_prompt);
        std::optional<real> answer = number_of_answer(input_console_line());
        if (answer) {
            title_colour = *answer;
            return;
        }
        refuse_answer();
    }
}

void draw_title() {
    select_graphics_mode();
    locate(1, 1);
    // Only reals that round into 0-15 make a colour; the test comes before rounding so that a
    // huge or infinite answer is never turned into an integer.
    if (!(title_colour >= -0.5F && title_colour <= 15.5F)) {
        stop_with_failure(illegal_function_call, "draw_title");
    }
    int colour = round_to_integer(title_colour);
    if (colour < 0 || colour > 15) stop_with_failure(illegal_function_call, "draw_title");
    set_colours(colour, keep_colour);
    write_line(title_text);
}

void save_title_strip() {
    // The strip covers the title and one pixel column to its right and one row below it; n is
    // the size of its screen image record, and the buffer holds n elements of 4 bytes.
    real w = 8.0F * static_cast<real>(title_text.size());
    real n = std::floor((w * 1 + 8) / 8) * 68 + 4;
    std::vector<std::byte> capture_buffer(4 * static_cast<std::size_t>(round_to_integer(n)));
    capture_rectangle(0, 0, round_to_integer(w), 16, capture_buffer);
    set_block_segment(capture_buffer_segment);
    block_save("title.usr", 0x0000, static_cast<std::uint16_t>(round_to_integer(n * 4)),
               capture_buffer);
    reset_block_segment();
}

void run_title_capture() {
    make_backup_copy();
    ask_title_text();
    ask_title_colour();
    draw_title();
    save_title_strip();
    end_program(0);
}
