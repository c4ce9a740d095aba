// The watch reads the standard input without waiting (VMIN 0, VTIME 0) in non-canonical mode.
#include "machine/input/terminal_key_watch.h"

#include <unistd.h>

namespace machine {

bool terminal_key_watch::available() {
    return ::isatty(0) == 1;
}

terminal_key_watch::terminal_key_watch() {
    if (!available() || ::tcgetattr(0, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(0, TCSANOW, &raw) != 0) return;
    ::tcflush(0, TCIFLUSH);
    watching_ = true;
}

terminal_key_watch::~terminal_key_watch() {
    if (!watching_) return;
    ::tcflush(0, TCIFLUSH);
    ::tcsetattr(0, TCSANOW, &saved_);
}

bool terminal_key_watch::key_pressed() {
    if (!watching_) return false;
    char byte = 0;
    const ssize_t got = ::read(0, &byte, 1);
    return got != 0 || !available();  // a byte, or the terminal gone (read error, hang-up)
}

}  // namespace machine
