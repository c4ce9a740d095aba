// The terminal session: termios and the screen modes set on entry and undone on every way out.
// Signal handlers use only async-signal-safe calls (write, tcsetattr, tcflush, nanosleep,
// sigaction, raise).
#include "machine/display/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Alternate screen, autowrap off, cursor hidden until the first picture places it, mouse button
// and any-motion tracking with SGR reports.
constexpr std::string_view enter_sequence =
    "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view leave_sequence =
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

constexpr int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS,  SIGFPE, SIGPIPE};

int input_fd = -1;
int output_fd = -1;
termios saved_settings{};
volatile std::sig_atomic_t active = 0;  // the terminal is taken over
volatile std::sig_atomic_t redraw_wanted = 0;

void write_raw(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(output_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // the terminal is gone: nothing more to do
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void sleep_milliseconds(long milliseconds) {
    timespec duration{0, milliseconds * 1'000'000L};
    while (::nanosleep(&duration, &duration) != 0 && errno == EINTR) {
    }
}

termios raw_settings() {
    termios settings = saved_settings;
    // Keys arrive one by one without echo; Ctrl-C, Ctrl-Z and Ctrl-\ keep their signals.
    settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return settings;
}

void take_over() {
    const termios settings = raw_settings();
    ::tcsetattr(input_fd, TCSANOW, &settings);
    write_raw(enter_sequence);
}

// Gives the terminal back. Mouse reports already on their way when tracking stops are waited
// for briefly and dropped, so they do not appear as typing at the shell.
void give_back(bool may_wait_for_quiet) {
    write_raw(leave_sequence);
    if (may_wait_for_quiet) {
        char buffer[256];
        for (int round = 0; round < 10; ++round) {
            pollfd request{input_fd, POLLIN, 0};
            if (::poll(&request, 1, 20) <= 0) break;
            if (::read(input_fd, buffer, sizeof buffer) <= 0) break;
        }
    } else {
        sleep_milliseconds(20);
    }
    ::tcflush(input_fd, TCIFLUSH);
    ::tcsetattr(input_fd, TCSANOW, &saved_settings);
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(signal_number, &action, nullptr);
}

void on_fatal_signal(int signal_number) {
    if (active) {
        active = 0;
        give_back(false);
    }
    install(signal_number, SIG_DFL);
    ::raise(signal_number);  // delivered with the default action once this handler returns
}

void on_suspend(int) {
    const int saved_errno = errno;
    if (active) give_back(false);
    install(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);  // stops here until continued
    install(SIGTSTP, on_suspend);
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    if (active) {
        take_over();
        redraw_wanted = 1;
    }
    errno = saved_errno;
}

void on_resize(int) {
    redraw_wanted = 1;
}

void end_at_exit() {
    end_terminal_session();
}

}  // namespace

bool start_terminal_session(int input_descriptor, int output_descriptor) {
    if (active) return true;
    if (!::isatty(input_descriptor) || !::isatty(output_descriptor)) return false;
    if (::tcgetattr(input_descriptor, &saved_settings) != 0) return false;
    input_fd = input_descriptor;
    output_fd = output_descriptor;
    static bool exit_hook_registered = false;
    if (!exit_hook_registered) {
        std::atexit(end_at_exit);
        exit_hook_registered = true;
    }
    for (const int signal_number : fatal_signals) install(signal_number, on_fatal_signal);
    install(SIGTSTP, on_suspend);
    install(SIGCONT, on_continue);
    install(SIGWINCH, on_resize);
    active = 1;
    take_over();
    redraw_wanted = 1;
    return true;
}

bool terminal_session_active() {
    return active != 0;
}

void write_to_terminal(std::string_view bytes) {
    if (active) write_raw(bytes);
}

terminal_size current_terminal_size() {
    winsize size{};
    if (::ioctl(output_fd, TIOCGWINSZ, &size) != 0) return {};
    return terminal_size{size.ws_row, size.ws_col};
}

bool take_terminal_redraw_request() {
    if (!redraw_wanted) return false;
    redraw_wanted = 0;
    return true;
}

void end_terminal_session() {
    if (!active) return;
    active = 0;
    give_back(true);
    for (const int signal_number : fatal_signals) install(signal_number, SIG_DFL);
    install(SIGTSTP, SIG_DFL);
    install(SIGCONT, SIG_DFL);
    install(SIGWINCH, SIG_DFL);
}
