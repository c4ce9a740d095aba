// ZOKI's program-wide variables, the steps of its one loop and the routines the steps share.
// Each step draws, polls and returns which step comes next; run_zoki turns the steps.
#pragma once

#include <string>
#include <string_view>

#include "platform/mouse_driver.h"

enum class zoki_step {
    start_up,           // start-up clean-up, splash and first main screen
    carte,              // the format menu
    extraction_dialog,  // the Virtual Disk question
    source_field,       // typing the source path
    target_field,       // typing the target path
    drive_choice,       // A: or B: for the Virtual Disk System, then its set-up
    extraction,         // the extractor line, clean-up and main screen again
};

// The only state that lives from one step to the next.
extern std::string selected_format;      // "ddi" ... "arc", or "quit"
extern std::string source_path;          // at most 24 characters, as typed
extern std::string target_path;          // at most 24 characters, as typed
extern std::string virtual_disk_answer;  // "cc" for Yes, empty for No
extern bool mouse_reset_done;

inline constexpr std::string_view work_directory = "c:\\dos\\kvt$$$.$$$";

// Runs ZOKI from start-up to its end; never returns (the program ends from the menu).
[[noreturn]] void run_zoki();

zoki_step run_start_up();
zoki_step run_carte(std::string& selected_format_text);
zoki_step run_extraction_dialog(const std::string& selected_format_text);
zoki_step run_source_field();
zoki_step run_target_field();
zoki_step run_drive_choice();
zoki_step run_extraction(const std::string& selected_format_text);

// Draws the whole main screen; leaves colours 1 on 14 and the cursor at row 6, column 1.
void draw_main_screen();

// Paints every menu entry whose code differs from the given code in the normal colours.
void clear_other_entries(std::string_view code);

// The path panel of the main screen without its hint, and the hint put back.
void blank_path_panel();
void restore_arrow_key_hint();

// The one-line path entry field on row 6 (source) or row 8 (target), text at columns 47-70.
inline constexpr int source_field_row = 6;
inline constexpr int target_field_row = 8;
inline constexpr int path_field_column = 47;
inline constexpr int path_length_limit = 24;
void open_path_field(int row, std::string_view label, std::string& text);
// One polling turn of the field: reads a key, applies it to text and hands the key back.
std::string edit_path_pass(int row, std::string& text);

// A user's file named like one of ZOKI's temporary files, in the current directory, kept aside
// under a free name (empty when there is none) and put back under its name.
std::string keep_aside(std::string_view name);
void put_back(const std::string& kept, std::string_view name);

// Calls the mouse driver function with a step's own register blocks.
void call_mouse_function(register_block& input, register_block& output, int function);
// Whether the pointer a status call left in output lies strictly between the two x and on y.
bool pointer_at(const register_block& output, int least_x, int greatest_x, int y);
