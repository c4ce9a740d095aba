// The keyboard and mouse of a terminal: bytes read from its file descriptor without blocking (or
// waiting briefly when asked), decoded into queued keys and the pointer state.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "machine/input/terminal_input_decoder.h"

class terminal_keyboard {
  public:
    explicit terminal_keyboard(int input_descriptor) : descriptor_(input_descriptor) {}

    // Reads what the terminal has sent; with nothing there, waits up to `wait` for it (less when
    // a lone Esc is due to be settled).
    void pump(std::chrono::milliseconds wait);
    std::optional<terminal_key> next_key();
    const terminal_pointer& pointer() const { return decoder_.pointer(); }
    // The bytes of the queued keys as they were typed, the queue emptied (mouse and status
    // reports left out).
    std::string take_raw_keys();
    // Drops every queued key and whatever the terminal has sent so far.
    void discard();
    // True once the input has closed (end of file, terminal gone) and every key was taken.
    bool ended() const { return closed_ && decoder_.keys().empty(); }

  private:
    bool read_available();

    int descriptor_;
    bool closed_ = false;
    terminal_input_decoder decoder_;
};
