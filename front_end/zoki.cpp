// ZOKI's one loop: every step returns the step that comes next, so going round the cycle of
// menu, dialog and extraction never nests calls. Also holds the program-wide variables.
#include "front_end/zoki.h"

// Drives the front end as a state machine whose steps hand back only their successor, so the
// user's choices travel between steps through these globals, which run_zoki resets before the
// first step.
std::string selected_format;
std::string source_path;
std::string target_path;
std::string virtual_disk_answer;
bool mouse_reset_done = false;

void call_mouse_function(register_block& input, register_block& output, int function) {
    // Only ax is set here; whatever else the function takes must already be in input.
    input.ax = static_cast<std::uint16_t>(function);
    call_mouse_driver(input, output);
}

bool pointer_at(const register_block& output, int least_x, int greatest_x, int y) {
    // Both x bounds are excluded: with 10 and 20, x from 11 to 19 matches.
    return output.cx > least_x && output.cx < greatest_x && output.dx == y;
}

void run_zoki() {
    selected_format.clear();
    source_path.clear();
    target_path.clear();
    virtual_disk_answer.clear();
    mouse_reset_done = false;
    zoki_step step = zoki_step::start_up;
    for (;;) {
        // A value without a case would leave step unchanged and spin forever, so a new step needs
        // its own case.
        switch (step) {
            case zoki_step::start_up:
                step = run_start_up();
                break;
            case zoki_step::carte:
                // Passed by mutable reference, so the menu can change the format that later steps
                // receive.
                step = run_carte(selected_format);
                break;
            case zoki_step::extraction_dialog:
                step = run_extraction_dialog(selected_format);
                break;
            case zoki_step::source_field:
                step = run_source_field();
                break;
            case zoki_step::target_field:
                step = run_target_field();
                break;
            case zoki_step::drive_choice:
                step = run_drive_choice();
                break;
            case zoki_step::extraction:
                step = run_extraction(selected_format);
                break;
        }
    }
}
