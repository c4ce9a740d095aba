// The extraction dialog in the path panel: the Virtual Disk question (Yes or No by arrows,
// Enter or the mouse), then the source path and, on No, the target path. Esc or the right
// button at the question goes back to the menu.
#include <string>

#include "front_end/zoki.h"
#include "platform/key_read.h"
#include "platform/text_screen.h"

namespace {

register_block dialog_mouse_input;
register_block dialog_mouse_output;

const std::string left_key{'\0', scan_left};
const std::string right_key{'\0', scan_right};
const std::string up_key{'\0', scan_up};

void highlight_choice(bool yes) {
    locate(8, 56);
    set_colours(yes ? 14 : 11, yes ? 1 : 12);
    write_line("No");
    locate(8, 49);
    set_colours(yes ? 11 : 14, yes ? 12 : 1);
    write_line("Yes");
}

zoki_step take_answer(bool yes) {
    virtual_disk_answer = yes ? "cc" : "";
    open_path_field(source_field_row, "Source Path:", source_path);
    return zoki_step::source_field;
}

}  // namespace

void blank_path_panel() {
    for (int row = 6; row <= 17; ++row) {
        locate(row, 34);
        set_colours(15, 1);
        write_blanks(39);
        set_colours(0, 0);
        write_blanks(2);
        write_line_end();
    }
}

// The selected format passes through unchanged, on to the extraction or back to the menu.
zoki_step run_extraction_dialog([[maybe_unused]] const std::string& selected_format_text) {
    source_path.clear();
    target_path.clear();
    call_mouse_function(dialog_mouse_input, dialog_mouse_output, 1);
    blank_path_panel();
    locate(6, 36);
    set_colours(14, 1);
    write_line("Virtual Disk System (HD) ...");
    locate(8, 47);
    write_line("( Yes OR No )");
    locate(8, 56, false);
    set_colours(11, 12);
    write_line("No");
    bool yes_highlighted = false;
    for (;;) {
        std::string key = read_key();
        call_mouse_function(dialog_mouse_input, dialog_mouse_output, 3);
        if (key == "\x1b" || dialog_mouse_output.bx == 2) {
            call_mouse_function(dialog_mouse_input, dialog_mouse_output, 2);
            blank_path_panel();
            restore_arrow_key_hint();
            return zoki_step::carte;
        }
        if (key == left_key || key == right_key) {
            yes_highlighted = !yes_highlighted;
            highlight_choice(yes_highlighted);
        } else if (key == "\r") {
            blank_path_panel();
            return take_answer(yes_highlighted);
        } else if (const bool on_yes = pointer_at(dialog_mouse_output, 376, 408, 56);
                   on_yes || pointer_at(dialog_mouse_output, 432, 456, 56)) {
            // The pointer on Yes or No highlights it; the left button takes it.
            yes_highlighted = on_yes;
            highlight_choice(on_yes);
            if (dialog_mouse_output.bx == 1) {
                call_mouse_function(dialog_mouse_input, dialog_mouse_output, 2);
                blank_path_panel();
                return take_answer(on_yes);
            }
        }
    }
}

zoki_step run_source_field() {
    for (;;) {
        std::string key = edit_path_pass(source_field_row, source_path);
        if (key == "\x1b") {
            source_path.clear();
            return zoki_step::extraction_dialog;
        }
        if (key == "\r") {
            if (virtual_disk_answer == "cc") return zoki_step::drive_choice;
            open_path_field(target_field_row, "Target Path:", target_path);
            return zoki_step::target_field;
        }
    }
}

zoki_step run_target_field() {
    for (;;) {
        std::string key = edit_path_pass(target_field_row, target_path);
        call_mouse_function(dialog_mouse_input, dialog_mouse_output, 3);
        bool click_on_source_field =
            dialog_mouse_output.bx == 1 && pointer_at(dialog_mouse_output, 360, 568, 40);
        if (key == "\x1b" || key == up_key || click_on_source_field) {
            source_path.clear();
            target_path.clear();
            locate(source_field_row, path_field_column, false);
            set_colours(15, 0);
            write_blanks(25);
            locate(target_field_row, 35);
            set_colours(15, 1);
            write_blanks(37);
            return zoki_step::source_field;
        }
        if (key == "\r") {
            blank_path_panel();
            locate(13, 43, false);
            restore_arrow_key_hint();
            set_colours(15, 0);
            return zoki_step::extraction;
        }
    }
}
