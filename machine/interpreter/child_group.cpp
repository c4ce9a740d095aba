// Passing the caller's end on to the group of the program it runs. The handler uses only
// async-signal-safe calls (kill, waitpid, nanosleep, sigaction, raise).
#include "machine/interpreter/child_group.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>

namespace dos {

namespace {

// The ends passed on, and last the suspension (Ctrl-Z), which stops the group with the caller.
constexpr int passed_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP};

volatile std::sig_atomic_t watched_group = 0;
struct sigaction caller_actions[std::size(passed_signals)];

int index_of(int signal_number) {
    for (std::size_t i = 0; i < std::size(passed_signals); ++i) {
        if (passed_signals[i] == signal_number) return static_cast<int>(i);
    }
    return -1;
}

// The action taking a passed signal: the handler runs with every passed signal held, so that
// another arriving meanwhile waits until it is done.
struct sigaction passing_action(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : passed_signals) sigaddset(&action.sa_mask, signal_number);
    return action;
}

// Whether some process of the group is still there; the group's leader is reaped on the way.
bool group_alive(pid_t group) {
    int status = 0;
    while (::waitpid(group, &status, WNOHANG) < 0 && errno == EINTR) {
    }
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

void pause_briefly() {
    timespec step{0, 10'000'000L};
    while (::nanosleep(&step, &step) != 0 && errno == EINTR) {
    }
}

void on_passed_signal(int signal_number) {
    const int saved_errno = errno;
    const pid_t group = static_cast<pid_t>(watched_group);
    if (group > 0) {
        watched_group = 0;
        ::kill(-group, signal_number);
        ::kill(-group, SIGCONT);  // a stopped program could not act on the signal
        // Up to five seconds for the group to end on its own, then it is killed.
        int rounds = 0;
        while (group_alive(group) && rounds < 500) {
            pause_briefly();
            ++rounds;
        }
        if (group_alive(group)) {
            ::kill(-group, SIGKILL);
            while (group_alive(group) && rounds < 1000) {
                pause_briefly();
                ++rounds;
            }
        }
    }
    // The caller's own handling of the signal, now that nothing it started is left.
    const int index = index_of(signal_number);
    if (index >= 0) ::sigaction(signal_number, &caller_actions[index], nullptr);
    ::raise(signal_number);
    errno = saved_errno;
}

void on_suspend_signal(int signal_number);

void install_suspend_handler() {
    const struct sigaction action = passing_action(on_suspend_signal);
    ::sigaction(SIGTSTP, &action, nullptr);
}

// Ctrl-Z while the group runs: the group stops, the caller suspends as it always does (its own
// handler, or the default stop), and when the caller is continued so is the group.
void on_suspend_signal(int signal_number) {
    const int saved_errno = errno;
    const pid_t group = static_cast<pid_t>(watched_group);
    if (group > 0) ::kill(-group, SIGSTOP);
    const struct sigaction& caller = caller_actions[index_of(signal_number)];
    if (caller.sa_handler != SIG_DFL && caller.sa_handler != SIG_IGN) {
        caller.sa_handler(signal_number);  // returns once the caller is continued
    } else {
        ::raise(SIGSTOP);
    }
    if (group > 0 && watched_group == group) {
        ::kill(-group, SIGCONT);
        install_suspend_handler();  // the caller's handler may have put itself back
    }
    errno = saved_errno;
}

}  // namespace

child_group_guard::child_group_guard() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : passed_signals) sigaddset(&held, signal_number);
    ::sigprocmask(SIG_BLOCK, &held, &previous_mask_);
}

void child_group_guard::watch(pid_t group) {
    if (group <= 0) return;
    for (std::size_t i = 0; i < std::size(passed_signals); ++i) {
        const struct sigaction action =
            passing_action(passed_signals[i] == SIGTSTP ? on_suspend_signal : on_passed_signal);
        ::sigaction(passed_signals[i], nullptr, &previous_actions_[i]);
        caller_actions[i] = previous_actions_[i];
        // A signal the caller ignores stays ignored.
        if (previous_actions_[i].sa_handler != SIG_IGN) {
            ::sigaction(passed_signals[i], &action, nullptr);
        }
    }
    watched_group = group;
    watching_ = true;
    ::sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

child_group_guard::~child_group_guard() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : passed_signals) sigaddset(&held, signal_number);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    if (watching_) {
        watched_group = 0;
        // The caller's actions come back where the guard's own still stand; a handler the caller
        // installed meanwhile (its terminal taken over while the program ran) stays.
        for (std::size_t i = 0; i < std::size(passed_signals); ++i) {
            struct sigaction current {};
            ::sigaction(passed_signals[i], nullptr, &current);
            if (current.sa_handler == on_passed_signal || current.sa_handler == on_suspend_signal) {
                ::sigaction(passed_signals[i], &previous_actions_[i], nullptr);
            }
        }
    }
    ::sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

}  // namespace dos
