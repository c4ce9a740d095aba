// Start and end of a program: the platform set up from the command line, and every end giving the
// display back first. In a headless run an end throws program_ended instead of leaving.
#include "platform/program_lifecycle.h"

#include <cstdlib>

#include "platform/internal/platform_backend.h"
#include "platform/internal/program_control.h"

namespace {

std::string tail;
bool headless = false;

}  // namespace

void set_command_tail(std::string new_tail) {
    tail = std::move(new_tail);
}
void set_headless_run(bool is_headless) {
    headless = is_headless;
}
bool headless_run() {
    return headless;
}

void start_program(int argc, char** argv) {
    headless = false;
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    tail = joined;
    reset_platform();
    start_real_machine();
}

void take_terminal_at_first_write() {
    take_terminal_when_first_shown();
}

std::string command_tail() {
    return tail;
}

void give_display_back() {
    text_display* display = installed_text_display();
    if (display == nullptr) return;
    if (display->in_use()) present_screen(true);
    display->give_back();
}

void end_program(int exit_code) {
    if (headless) throw program_ended{exit_code, {}};
    give_display_back();
    std::exit(exit_code);
}
