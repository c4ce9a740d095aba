// The terminal in character mode while a line is edited or a key waited for.
#include "machine/interpreter/terminal_line_reader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "machine/input/terminal_input_decoder.h"
#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

// The terminal without line mode, echo or flow control while it lives; signals stay.
class character_mode {
  public:
    explicit character_mode(int descriptor) : descriptor_(descriptor) {
        active_ = ::tcgetattr(descriptor_, &before_) == 0;
        if (!active_) return;
        termios raw = before_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(descriptor_, TCSANOW, &raw);
    }
    ~character_mode() {
        if (active_) ::tcsetattr(descriptor_, TCSANOW, &before_);
    }
    character_mode(const character_mode&) = delete;
    character_mode& operator=(const character_mode&) = delete;

  private:
    int descriptor_;
    bool active_ = false;
    termios before_{};
};

// A Ctrl-C caught while keys are waited for is noticed within this time even when it came just
// before poll() started waiting.
constexpr std::chrono::milliseconds key_wait{200};

}  // namespace

terminal_read read_edited_line(const command_context& context, line_editor& editor,
                               std::string prompt) {
    using clock = terminal_input_decoder::clock;
    character_mode mode(context.input);
    terminal_input_decoder decoder;
    editor.start(std::move(prompt));
    // One byte at a time, so that what is typed after Enter stays for whoever reads next.
    while (!editor.finished()) {
        if (interrupt_pending()) return terminal_read::interrupted;
        auto wait = key_wait;
        if (decoder.deadline() != clock::time_point::max()) {
            wait = std::chrono::ceil<std::chrono::milliseconds>(decoder.deadline() - clock::now());
            if (wait.count() < 0) wait = std::chrono::milliseconds(0);
        }
        pollfd request{context.input, POLLIN, 0};
        int ready = ::poll(&request, 1, static_cast<int>(wait.count()));
        if (ready > 0) {
            char byte = 0;
            ssize_t count = ::read(context.input, &byte, 1);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
                return terminal_read::ended;
            }
            if (count == 1) decoder.feed(std::string_view(&byte, 1), clock::now());
        }
        decoder.expire(clock::now());
        auto& keys = decoder.keys();
        while (!keys.empty() && !editor.finished()) {
            context.write(editor.take(keys.front().key));
            keys.pop_front();
        }
    }
    return terminal_read::done;
}

terminal_read read_key(const command_context& context, char& key) {
    std::optional<character_mode> mode;
    if (::isatty(context.input)) mode.emplace(context.input);
    for (;;) {
        if (interrupt_pending()) return terminal_read::interrupted;
        pollfd request{context.input, POLLIN, 0};
        if (::poll(&request, 1, static_cast<int>(key_wait.count())) <= 0) continue;
        ssize_t count = ::read(context.input, &key, 1);
        if (count == 1) return terminal_read::done;
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return terminal_read::ended;
    }
}

void show_interrupt(const command_context& console) {
    termios settings{};
    bool echoed = ::tcgetattr(console.input, &settings) == 0 && (settings.c_lflag & ECHOCTL);
    console.write_line(echoed ? "" : "^C");
}

}  // namespace dos
