// Start-up of ZOKI: removes the drive mapping and work directory an earlier run left behind,
// shows the boxed splash screen and waits for a key or a mouse button, then draws the main
// screen and hands over to the format menu.
#include <array>
#include <string>
#include <string_view>

#include "front_end/zoki.h"
#include "platform/command_runner.h"
#include "platform/dos_files.h"
#include "platform/key_read.h"
#include "platform/reals.h"
#include "platform/text_screen.h"

namespace {

register_block start_up_mouse_input;
register_block start_up_mouse_output;

constexpr std::string_view a_mapped_line = "A: => C:\\DOS\\KVT$$$.$$$";
constexpr std::string_view b_mapped_line = "B: => C:\\DOS\\KVT$$$.$$$";

// Box rows in code page 437: 178 dark shade, 177 medium shade, 201 187 200 188 corners,
// 205 double horizontal, 186 double vertical.
std::string repeated(char code, int count) {
    return std::string(static_cast<size_t>(count), code);
}

const std::string shade_row = repeated('\xB2', 47);
const std::string frame_top =
    "\xB2\xB2\xB2\xB2 \xC9" + repeated('\xCD', 35) + "\xBB \xB2\xB2\xB2\xB2";
const std::string frame_side =
    "\xB2\xB2\xB2\xB2 \xBA" + repeated(' ', 35) + "\xBA \xB1\xB1\xB2\xB2";
const std::string frame_bottom =
    "\xB2\xB2\xB2\xB2 \xC8" + repeated('\xCD', 35) + "\xBC \xB1\xB1\xB2\xB2";
const std::string shadow_row = "\xB2\xB2\xB2\xB2\xB2\xB2" + repeated('\xB1', 39) + "\xB2\xB2";

void write_at_base(real base_row, real offset, int column, std::string_view text) {
    locate(round_to_integer(base_row + offset), column);
    write_line(text);
}

void clean_up_earlier_run() {
    select_text_mode();
    call_mouse_function(start_up_mouse_input, start_up_mouse_output, 2);
    start_up_mouse_input.ax = 3;
    locate(10, 30, false);
    write_line("scanning sub-directories...");
    run_command_line("c:");
    change_directory("c:\\");
    run_command_line("subst e: c:\\");
    const std::string kept_suba = keep_aside("suba");
    run_command_line("subst>suba");
    open_for_input(1, "suba");
    std::string first_item = read_item(1);
    if (first_item == a_mapped_line) run_command_line("subst a: /d>nul");
    if (first_item == b_mapped_line) run_command_line("subst b: /d>nul");
    close_file(1);
    run_command_line("subst e: /d");
    delete_file("suba");
    put_back(kept_suba, "suba");
    run_command_line("deltree -y c:\\dos\\kvt$$$.$$$>nul");
}

void draw_splash_screen() {
    select_text_mode();
    set_colours(8, 1);
    clear_screen();
    set_colours(keep_colour, 8);
    real base_row = 5;
    int column = 20;
    write_at_base(base_row, 0, column, shade_row);
    write_at_base(base_row, 1, column, shade_row);
    write_at_base(base_row, 2, column, frame_top);
    for (real offset = 3; offset <= 11; offset += 1) {
        write_at_base(base_row, offset, column, frame_side);
    }
    write_at_base(base_row, 12, column, frame_bottom);
    write_at_base(base_row, 13, column, shadow_row);
    write_at_base(base_row, 14, column, shade_row);

    set_colours(3, 8);
    write_at_base(base_row, 3, 28, "Zim-Oxbrell Korvantide Ilmarest");
    set_colours(12, 8);
    write_at_base(base_row, 5, 38, "Version 1.5");
    set_colours(2, 8);
    write_at_base(base_row, 7, 32, "Archive unpacking helper");
    set_colours(14, 8);
    write_at_base(base_row, 9, 39, "1994-1996");
    set_colours(7, 8);
    write_at_base(base_row, 11, 32, "Free to copy and share.");
    set_colours(4, 1);
    write_at_base(base_row, 17, 30, "Press Any Key Continue !");
}

void wait_for_key_or_button() {
    for (;;) {
        call_mouse_driver(start_up_mouse_input, start_up_mouse_output);
        std::string key = read_key();
        if (!key.empty() || start_up_mouse_output.bx != 0) return;
    }
}

}  // namespace

zoki_step run_start_up() {
    start_up_mouse_input = {};
    start_up_mouse_output = {};
    clean_up_earlier_run();
    draw_splash_screen();
    wait_for_key_or_button();
    draw_main_screen();
    return zoki_step::carte;
}
