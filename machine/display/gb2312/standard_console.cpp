// Line console over file descriptors 0 and 1, read byte by byte so that nothing after the line
// end is taken from a pipe that a later reader (or the machine's key read) may still need.
#include "standard_console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace machine {
namespace {

// Puts a terminal into its canonical line mode with echo for the lifetime of the object.
class terminal_line_mode {
  public:
    terminal_line_mode() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        restore_ = true;
        termios line_mode = saved_;
        line_mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
        line_mode.c_iflag |= ICRNL;
        line_mode.c_oflag |= OPOST | ONLCR;
        tcsetattr(STDIN_FILENO, TCSANOW, &line_mode);
    }
    ~terminal_line_mode() {
        if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    terminal_line_mode(const terminal_line_mode&) = delete;
    terminal_line_mode& operator=(const terminal_line_mode&) = delete;

  private:
    termios saved_{};
    bool restore_ = false;
};

}  // namespace

void write_standard_output(std::string_view utf8_text) {
    while (!utf8_text.empty()) {
        ssize_t written = write(STDOUT_FILENO, utf8_text.data(), utf8_text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // output closed: nothing more can be shown
        utf8_text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<std::string> read_standard_input_line() {
    std::optional<terminal_line_mode> line_mode;
    if (standard_input_is_terminal()) line_mode.emplace();
    std::string line;
    bool any_byte = false;
    for (;;) {
        char byte = 0;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        any_byte = true;
        if (byte == '\n') break;
        line.push_back(byte);
    }
    if (!any_byte) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool standard_input_is_terminal() {
    return isatty(STDIN_FILENO) == 1;
}

}  // namespace machine
