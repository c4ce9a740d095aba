// Line input with echo ended by Enter, as BASIC's INPUT reads it, in the screen mode active at
// program start. Text is GB2312 bytes in both directions: the user's system shows and types it.
#pragma once

#include <string>
#include <string_view>

// Writes GB2312 text where the cursor stands in the start-up mode.
void write_console_text(std::string_view gb2312_text);
// Reads one line (without its line end) as GB2312 bytes; nullopt-free: a character that GB2312
// cannot hold comes back as the single byte 0x00 in its place, which callers refuse.
std::string input_console_line();
