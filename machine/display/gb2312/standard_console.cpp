// Line console over file descriptors 0 and 1, read byte by byte so that nothing after the line
// end is taken from a pipe that a later reader (or the machine's key read) may still need.
#include "machine/display/gb2312/standard_console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace machine {
namespace {

// Puts a terminal into its canonical line mode with echo (or, for single keys, into byte mode
// without echo) for the lifetime of the object, and back into the mode it found.
class terminal_mode {
  public:
    enum class kind { lines, keys };
    explicit terminal_mode(kind wanted) {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        restore_ = true;
        termios mode = saved_;
        mode.c_lflag |= ISIG;
        mode.c_iflag |= ICRNL;
        mode.c_oflag |= OPOST | ONLCR;
        if (wanted == kind::lines) {
            mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
        } else {
            mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            mode.c_cc[VMIN] = 1;
            mode.c_cc[VTIME] = 0;
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    ~terminal_mode() {
        if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    terminal_mode(const terminal_mode&) = delete;
    terminal_mode& operator=(const terminal_mode&) = delete;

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
    std::optional<terminal_mode> line_mode;
    if (standard_input_is_terminal()) line_mode.emplace(terminal_mode::kind::lines);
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

console_key read_standard_input_key(int wait_milliseconds) {
    std::optional<terminal_mode> key_mode;
    if (standard_input_is_terminal()) key_mode.emplace(terminal_mode::kind::keys);
    pollfd request{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&request, 1, wait_milliseconds);
    if (ready < 0 && errno == EINTR) return {};
    if (ready < 0 || (request.revents & POLLNVAL) != 0) return {true, std::nullopt};
    if (ready == 0) return {};
    char byte = 0;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return {};
    if (got <= 0) return {true, std::nullopt};
    return {false, byte};
}

void discard_standard_input_keys() {
    if (standard_input_is_terminal()) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace machine
