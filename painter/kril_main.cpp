// kril: the logo painter's program entry.
#include "painter/painter.h"
#include "platform/graphics_screen.h"
#include "platform/program_lifecycle.h"

int main(int argc, char** argv) {
    start_program(argc, argv);
    // Painting unseen would be blind work: without a window KRIL ends at once (its usage lines
    // need none).
    if (!usage_requested()) require_graphics_window();
    run_kril();
}
