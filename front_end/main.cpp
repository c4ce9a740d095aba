// The zoki executable: sets up the machine and runs the front end until it ends.
#include "front_end/zoki.h"
#include "platform/program_lifecycle.h"

int main(int argc, char** argv) {
    start_program(argc, argv);
    run_zoki();
}
