// Inside the platform: how a run is set up and ended. A headless run (the test library's
// start_headless) ends with program_ended where a real run would leave the process.
#pragma once

#include <string>

struct program_ended {
    int exit_code = 0;
    std::string failure_message;  // empty for a normal end
};

// Marks the run headless or real; program_lifecycle.cpp keeps it.
void set_headless_run(bool headless);
// The command tail the program sees (program_lifecycle.cpp).
void set_command_tail(std::string tail);
// Shows the text page a last time and gives the display back (program_lifecycle.cpp).
void give_display_back();
// Chooses and installs the display and input of a real run (terminal_backend.cpp).
void start_real_machine();
// The terminal of a real run is taken over at the first screen write, not only at the first key
// read (terminal_backend.cpp).
void take_terminal_when_first_shown();
