// One program of a kind per machine, as DOS runs one program at a time: a lock on a file in the
// machine directory, held for as long as the process lives and gone with it however it ends
// (an fcntl record lock, which the system drops when its process ends and which no child inherits).
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace dos {

struct machine_hold {
    bool held = false;
    pid_t holder = 0;      // the other process that has it, when it was refused
    int error_number = 0;  // errno when the lock file cannot be made or locked (holder 0)
};

// Locks lock_file (made when missing) for the rest of this process's life. Refused with the
// holder's process id when another process has it.
machine_hold hold_machine(const std::filesystem::path& lock_file);

}  // namespace dos
