// Test-only: the headless machine: screens read back instead of shown, keys and mouse states
// played from a script, one step per key read. When a key read finds the script used up, the
// run ends with script_ended; a program end or failure report ends it with program_ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/internal/program_control.h"

struct scripted_step {
    std::string key;  // what this key read returns ("" for no key)
    int buttons = 0;  // mouse state reported by status reads until the next step
    int x = 0;
    int y = 0;
};

struct script_ended {};

// Resets the screens, the mouse driver and the open files and plays the script.
void start_headless(std::vector<scripted_step> script);
// The command tail the program sees in a headless run.
void set_headless_command_tail(std::string tail);
// The index of the next step to be played, for tests that check where a loop stopped.
std::size_t script_position();
