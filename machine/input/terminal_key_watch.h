// Watching the terminal a program was started from for a key while its screen is elsewhere (a
// window): the terminal's line mode and echo are off for the watch, and what was typed there is
// dropped when it ends, so that no key reaches the shell afterwards.
#pragma once

#include <termios.h>

namespace machine {

class terminal_key_watch {
  public:
    // True when the standard input is a terminal.
    static bool available();
    // Starts watching the standard input; keys typed before now are dropped.
    terminal_key_watch();
    // Drops what was typed and gives the terminal its settings back.
    ~terminal_key_watch();
    terminal_key_watch(const terminal_key_watch&) = delete;
    terminal_key_watch& operator=(const terminal_key_watch&) = delete;

    // True once a key has been typed on the terminal (or it has gone away).
    bool key_pressed();

  private:
    bool watching_ = false;
    termios saved_{};
};

}  // namespace machine
