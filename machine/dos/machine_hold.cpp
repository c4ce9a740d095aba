// The machine hold: a write lock over the whole lock file, through a descriptor kept open (and
// closed on exec) until the process ends.
#include "machine/dos/machine_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

machine_hold hold_machine(const std::filesystem::path& lock_file) {
    machine_hold result;
    const int descriptor = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        result.error_number = errno;
        return result;
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    while (::fcntl(descriptor, F_SETLK, &whole) != 0) {
        if (errno == EINTR) continue;
        if (errno != EACCES && errno != EAGAIN) {
            result.error_number = errno;
            ::close(descriptor);
            return result;
        }
        struct flock other {};
        other.l_type = F_WRLCK;
        other.l_whence = SEEK_SET;
        if (::fcntl(descriptor, F_GETLK, &other) == 0 && other.l_type != F_UNLCK) {
            result.holder = other.l_pid;
            ::close(descriptor);
            return result;
        }
        // The holder ended between the two calls: try again.
    }
    result.held = true;  // the descriptor stays open: closing it would drop the lock
    return result;
}

}  // namespace dos
