// The machine's DOSSCREEN setting: a program that shows what its children print on its DOS screen
// hands them a pipe and names that pipe in DOSSCREEN, so that a child can tell its output going
// to the screen from its output going to a file or into another program's pipe.
#pragma once

#include <string>

namespace dos {

inline constexpr const char* dos_screen_variable = "DOSSCREEN";

// "DEVICE:INODE" of the open descriptor (empty when it cannot be read).
std::string dos_screen_value(int descriptor);
// Whether the descriptor is the pipe DOSSCREEN names.
bool is_dos_screen(int descriptor);

}  // namespace dos
