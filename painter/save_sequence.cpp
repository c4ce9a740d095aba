// Saving the painting: the previous "vasb.usr" copied to "vasb.old", the pointer hidden, the
// box (1,40)-(240,230) captured and the first 30,000 bytes of the buffer saved as "vasb.usr".
#include "painter/painter.h"
#include "picture/block_save.h"
#include "picture/screen_capture.h"
#include "platform/command_runner.h"
#include "platform/program_lifecycle.h"

void save_painting() {
    run_command_line("copy vasb.usr vasb.old>nul");
    call_mouse(2);
    capture_rectangle(1, 40, 240, 230, capture_buffer);
    set_block_segment(capture_buffer_segment);
    block_save("vasb.usr", 0x0056, 30000, capture_buffer);
    reset_block_segment();
    end_program(0);
}
