// QUELTA: asks for a title and a colour, draws the title and saves its strip as "title.usr".
#include "platform/line_input.h"
#include "platform/program_lifecycle.h"
#include "title_maker/title_capture.h"

int main(int argc, char** argv) {
    start_program(argc, argv);
    use_console_as_start_screen();  // the questions are asked on the console as it stands
    run_title_capture();
}
