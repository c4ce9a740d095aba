// The SIGINT flag of the interactive prompt.
#include "machine/interpreter/interrupts.h"

#include <signal.h>

namespace dos {

namespace {

volatile sig_atomic_t interrupted = 0;

void note_interrupt(int) {
    interrupted = 1;
}

}  // namespace

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read waiting for a line returns with EINTR
    ::sigaction(SIGINT, &action, nullptr);
}

bool take_interrupt() {
    bool was = interrupted != 0;
    interrupted = 0;
    return was;
}

bool interrupt_pending() {
    return interrupted != 0;
}

}  // namespace dos
