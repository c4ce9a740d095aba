// Taking over the terminal for a full-screen program and always giving it back: raw keyboard,
// alternate screen, autowrap off, any-motion SGR mouse reporting; restored on normal exit, on
// fatal signals and around suspension (Ctrl-Z), with a redraw asked for after a return or resize.
#pragma once

#include <string_view>

struct terminal_size {
    int rows = 0;
    int columns = 0;
};

// Takes over the terminal on the two descriptors. False when they are not a terminal.
bool start_terminal_session(int input_descriptor, int output_descriptor);
bool terminal_session_active();
// Writes all the bytes to the terminal (nothing when the session is not active).
void write_to_terminal(std::string_view bytes);
terminal_size current_terminal_size();
// True once after the terminal came back from suspension or changed size: everything on it
// must be drawn again.
bool take_terminal_redraw_request();
// Mouse modes off, cursor shown, main screen back, keyboard settings restored, late mouse
// reports drained. Safe to call more than once.
void end_terminal_session();
