// kril: the logo painter's program entry.
#include "painter/painter.h"
#include "platform/program_lifecycle.h"

int main(int argc, char** argv) {
    start_program(argc, argv);
    run_kril();
}
