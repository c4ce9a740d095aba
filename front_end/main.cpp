// The zoki executable: sets up the machine and runs the front end until it ends.
#include "program_lifecycle.h"
#include "zoki.h"

int main(int argc, char** argv) {
    start_program(argc, argv);
    run_zoki();
}
