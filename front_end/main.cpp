// The zoki executable: holds the machine for itself, sets it up and runs the front end until
// it ends.
#include "front_end/zoki.h"
#include "platform/program_lifecycle.h"

int main(int argc, char** argv) {
    // One ZOKI per machine: a second one would clean up under the first one's feet.
    hold_machine_alone("ZOKI");
    start_program(argc, argv);
    // "scanning sub-directories..." shows while the start-up's commands run.
    take_terminal_at_first_write();
    run_zoki();
}
