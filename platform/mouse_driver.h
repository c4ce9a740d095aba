// The mouse driver reached through software interrupt 33h: one call taking an input register
// block and filling an output one. Functions 0 reset, 1 show, 2 hide, 3 status (BX buttons,
// CX x, DX y), 7 horizontal limits (CX least, DX greatest), 8 vertical limits.
#pragma once

#include <cstdint>

struct register_block {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t bp = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    std::uint16_t flags = 0;
};

void call_mouse_driver(const register_block& input, register_block& output);
