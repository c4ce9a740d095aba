// Reading the terminal with poll() and non-blocking read(), feeding the decoder.
#include "machine/input/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

using clock_type = terminal_input_decoder::clock;

bool terminal_keyboard::read_available() {
    bool any = false;
    char buffer[4096];
    for (;;) {
        pollfd request{descriptor_, POLLIN, 0};
        if (::poll(&request, 1, 0) <= 0 || (request.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            break;
        }
        const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            closed_ = true;  // the terminal is gone; SIGHUP follows
            break;
        }
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(count)), clock_type::now());
        any = true;
        if (static_cast<std::size_t>(count) < sizeof buffer) break;
    }
    return any;
}

void terminal_keyboard::pump(std::chrono::milliseconds wait) {
    if (!closed_) read_available();
    if (decoder_.keys().empty() && wait.count() > 0) {
        auto now = clock_type::now();
        auto limit = now + wait;
        limit = std::min(limit, decoder_.deadline());
        if (closed_) {
            std::this_thread::sleep_until(limit);
        } else if (limit > now) {
            const auto milliseconds =
                std::chrono::ceil<std::chrono::milliseconds>(limit - now).count();
            pollfd request{descriptor_, POLLIN, 0};
            if (::poll(&request, 1, static_cast<int>(milliseconds)) > 0) read_available();
        }
    }
    decoder_.expire(clock_type::now());
}

std::optional<terminal_key> terminal_keyboard::next_key() {
    auto& keys = decoder_.keys();
    if (keys.empty()) return std::nullopt;
    terminal_key key = std::move(keys.front());
    keys.pop_front();
    return key;
}

std::string terminal_keyboard::take_raw_keys() {
    if (!closed_) read_available();
    decoder_.expire(clock_type::now());
    std::string raw;
    for (const auto& key : decoder_.keys()) raw += key.raw;
    decoder_.keys().clear();
    return raw;
}

void terminal_keyboard::discard() {
    if (!closed_) read_available();
    decoder_.clear();
}
