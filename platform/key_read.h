// The non-waiting key read: "" when no key waits, one character for an ordinary key
// (8 Backspace, 13 Enter, 27 Esc), and for an extended key code 0 followed by the PC scan code.
#pragma once

#include <string>

inline constexpr char scan_up = 72;
inline constexpr char scan_down = 80;
inline constexpr char scan_left = 75;
inline constexpr char scan_right = 77;
inline constexpr char scan_home = 71;
inline constexpr char scan_end = 79;
inline constexpr char scan_page_up = 73;
inline constexpr char scan_page_down = 81;
inline constexpr char scan_insert = 82;
inline constexpr char scan_delete = 83;

std::string read_key();
