// The end of an extraction: the drive choice and set-up of the Virtual Disk System (A: or B:
// mapped onto the work directory, which becomes the target), then the extractor line for the
// selected format, the clean-up back to C:\ and the main screen again.
#include <array>
#include <string>
#include <string_view>

#include "front_end/zoki.h"
#include "platform/command_runner.h"
#include "platform/dos_files.h"
#include "platform/key_read.h"
#include "platform/text_screen.h"

namespace {

register_block drive_mouse_input;
register_block drive_mouse_output;

struct extractor_line {
    std::string_view code;
    std::string_view prefix;
    std::string_view suffix;
};

constexpr std::array<extractor_line, 8> extractor_lines = {{
    {"ddi", "1 ", " /e"},
    {"img", "2 ", " /e"},
    {"zip", "3 -d -$ -e ", ""},
    {"arj", "4 x ", " -v -jv -jr"},
    {"lzh", "5 x ", ""},
    {"rar", "6 x ", ""},
    {"pak", "7 x /i ", ""},
    {"arc", "8 ", ""},
}};

constexpr std::string_view work_directory_listing = "C:\\DOS\\KVT$$$.$$$";

void highlight_drive(bool drive_a) {
    locate(10, drive_a ? 50 : 56);
    set_colours(11, 12);
    write_line(drive_a ? "A:" : "B:");
    locate(10, drive_a ? 56 : 50);
    set_colours(14, 1);
    write_line(drive_a ? "B:" : "A:");
}

void back_to_source_field() {
    locate(source_field_row, path_field_column, false);
    set_colours(15, 0);
    write_blanks(25);
    locate(8, 35);
    set_colours(15, 1);
    write_blanks(37);
    locate(10, 35);
    set_colours(15, 1);
    write_blanks(37);
    source_path.clear();
}

// Maps the chosen drive onto the work directory, unless an earlier choice of this run already
// made the directory (then it is the current directory and the first mapping stays). The file
// "dir" that tells which is deleted as soon as it is read: left there, a member of that name
// unpacked into the work directory would be deleted by the clean-up in its place.
void set_up_virtual_drive(bool drive_a) {
    select_text_mode();
    set_colours(15, 0);
    clear_screen();
    run_command_line(drive_a ? "cd c:\\dos\\kvt$$$.$$$" : "cd c:\\dos\\kvt$$$.$$$>nul");
    const std::string kept_dir = keep_aside("dir");
    run_command_line("cd>dir");
    open_for_input(1, "dir");
    std::string current_directory = read_line(1);
    close_file(1);
    delete_file("dir");
    put_back(kept_dir, "dir");
    if (current_directory != work_directory_listing) {
        make_directory(work_directory);
        run_command_line(drive_a ? "subst a: c:\\dos\\kvt$$$.$$$>nul"
                                 : "subst b: c:\\dos\\kvt$$$.$$$>nul");
    }
    target_path = work_directory;
}

}  // namespace

zoki_step run_drive_choice() {
    locate(8, 37, false);
    set_colours(14, 1);
    write_line("Select Drive ...");
    locate(10, 48);
    write_line("( A: OR B: )");
    locate(10, 50);
    set_colours(11, 12);
    write_line("A:");
    call_mouse_function(drive_mouse_input, drive_mouse_output, 1);
    bool drive_a = true;
    for (;;) {
        std::string key = read_key();
        if (key == "\x1b") {
            back_to_source_field();
            return zoki_step::source_field;
        }
        if (key == std::string{'\0', scan_left} || key == std::string{'\0', scan_right}) {
            drive_a = !drive_a;
            highlight_drive(drive_a);
            continue;
        }
        if (key == "\r") break;
        call_mouse_function(drive_mouse_input, drive_mouse_output, 3);
        // The pointer on A: or B: highlights it; the left button takes it.
        if (const bool on_a = pointer_at(drive_mouse_output, 384, 408, 72);
            on_a || pointer_at(drive_mouse_output, 432, 456, 72)) {
            drive_a = on_a;
            highlight_drive(on_a);
            if (drive_mouse_output.bx == 1) {
                call_mouse_function(drive_mouse_input, drive_mouse_output, 2);
                break;
            }
        }
    }
    set_up_virtual_drive(drive_a);
    return zoki_step::extraction;
}

zoki_step run_extraction(const std::string& selected_format_text) {
    clear_screen();
    for (const extractor_line& line : extractor_lines) {
        if (line.code == selected_format_text) {
            std::string command;
            command += line.prefix;
            command += source_path;
            command += ' ';
            command += target_path;
            command += line.suffix;
            run_command_line(command);
            break;
        }
    }
    // Only the set-up makes "dir", and it deletes it at once: a "dir" here now is the user's or
    // the extractor's, and stays.
    close_all_files();
    change_directory("\\");
    draw_main_screen();
    return zoki_step::carte;
}
