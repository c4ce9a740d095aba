// QUELTA: asks for a title and a colour, draws the title and saves its strip as "title.usr".
#include "program_lifecycle.h"
#include "title_capture.h"

int main(int argc, char** argv) {
    start_program(argc, argv);
    run_title_capture();
}
