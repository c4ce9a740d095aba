// A program started on a screen of its caller runs in a process group of its own, and ends with
// its caller: while it runs, SIGTERM, SIGHUP, SIGINT and SIGQUIT sent to the caller are passed on
// to the whole group (the program and whatever it started in turn), the group is waited for, and
// only then does the caller's own handling of the signal (the terminal given back, the end) go on.
// SIGTSTP (Ctrl-Z) stops the group while the caller is suspended and continues it with the caller.
// Afterwards the caller's own handlers are back, and one it installed meanwhile is kept.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace dos {

// While alive, the signals named above are held back; the constructor's caller starts the child
// in that time and hands its group to watch().
class child_group_guard {
  public:
    child_group_guard();
    ~child_group_guard();
    child_group_guard(const child_group_guard&) = delete;
    child_group_guard& operator=(const child_group_guard&) = delete;

    // The signal mask the child is to start with (the one before the guard).
    const sigset_t& child_mask() const { return previous_mask_; }
    // From now on a passed signal goes to the group; the signals are let through again.
    void watch(pid_t group);

  private:
    sigset_t previous_mask_;
    struct sigaction previous_actions_[5];
    bool watching_ = false;
};

}  // namespace dos
