// Ctrl-C at the interactive prompt: SIGINT is caught (never ignored, so the programs the prompt
// starts get it with its default meaning and end), a read that it breaks off reports it, and the
// prompt shows "^C" and goes on.
#pragma once

namespace dos {

// Catches SIGINT from now on, without restarting interrupted reads.
void catch_interrupts();
// True once when a SIGINT came since the last call.
bool take_interrupt();
// True while a SIGINT is waiting to be taken.
bool interrupt_pending();

}  // namespace dos
