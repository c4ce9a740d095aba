// Line input with echo ended by Enter, as BASIC's INPUT reads it, in the screen mode active at
// program start. Text is GB2312 bytes in both directions: the console shows and takes UTF-8 (the
// user's terminal and input method), converted here with iconv.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Writes GB2312 text where the cursor stands in the start-up mode.
void write_console_text(std::string_view gb2312_text);
// Reads one line (without its line end) as GB2312 bytes; nullopt-free: a character that GB2312
// cannot hold comes back as the single byte 0x00 in its place, which callers refuse. The line is
// echoed (by the terminal itself, or here when the input is not a terminal) and the cursor goes to
// the start of the next line. Input that has ended stops the program with "Input past end of file".
std::string input_console_line();

// For a program whose start-up screen is the console itself: called right after start_program,
// it gives back a terminal taken over for the full-screen text page, so that the terminal keeps
// its own line editing and input method. The console then also serves the text page (what is
// written there, such as a failure report, is shown as lines) and the key read (a key typed on
// the terminal, or the next byte of a pipe; input that has ended counts as a key, so a wait for
// one cannot hang). A window opened later for the graphics screen takes over keys as usual.
void use_console_as_start_screen();

// Test hook: from now until the next start_headless, the console's lines come from these UTF-8
// lines, as typed, and what is written to the console is kept instead of shown.
void set_headless_console_lines(std::vector<std::string> utf8_lines);
// What the headless console has shown so far, in UTF-8: the texts written and the lines read,
// each read line followed by its line end.
std::string headless_console_output();
