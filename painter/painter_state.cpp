// The program-wide variables of the painter and its one way of calling the mouse driver.
#include "painter/painter.h"

// Carries key, colour and pointer from one pass to the next; status reads refill the pointer part
// through the shared register blocks.
std::string last_key;
int current_colour = 9;
int previous_x = 200;
int previous_y = 200;
int pointer_buttons = 0;
int pointer_x = 0;
int pointer_y = 0;
register_block mouse_request;
register_block mouse_result;
std::array<std::byte, 60004> capture_buffer{};

// CX and DX are rewritten on every call, so after call_mouse(8, 41, 230) a status read sends 0 and
// 0.
void call_mouse(int function, int cx, int dx) {
    mouse_request.ax = static_cast<std::uint16_t>(function);
    mouse_request.cx = static_cast<std::uint16_t>(cx);
    mouse_request.dx = static_cast<std::uint16_t>(dx);
    call_mouse_driver(mouse_request, mouse_result);
}

void read_mouse_status() {
    call_mouse(3);
    pointer_buttons = mouse_result.bx;
    // Sign-extends the low 16 bits: 0xFFFF becomes -1, not 65535.
    pointer_x = static_cast<std::int16_t>(mouse_result.cx);
    pointer_y = static_cast<std::int16_t>(mouse_result.dx);
}
