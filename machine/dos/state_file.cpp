// Atomic replacement and locking of the machine's state files.
#include "machine/dos/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "machine/dos/dos_error.h"

namespace dos {

std::optional<std::string> read_state_file(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

void write_state_file(const std::filesystem::path& file, const std::string& contents,
                      bool durable) {
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX"));
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) throw dos_error(error_kind::state_unwritable, std::strerror(errno));
    ::fchmod(descriptor, 0644);
    std::size_t written = 0;
    while (written < contents.size()) {
        ssize_t count = ::write(descriptor, contents.data() + written, contents.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    int reason = written == contents.size() ? 0 : (errno != 0 ? errno : ENOSPC);
    if (reason == 0 && durable && ::fsync(descriptor) != 0) reason = errno;
    if (::close(descriptor) != 0 && reason == 0) reason = errno;
    if (reason == 0 && ::rename(pattern.c_str(), file.c_str()) != 0) reason = errno;
    if (reason != 0) {
        ::unlink(pattern.c_str());
        throw dos_error(error_kind::state_unwritable, std::strerror(reason));
    }
}

state_lock::state_lock(const std::filesystem::path& lock_file, bool exclusive) {
    descriptor_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0) throw dos_error(error_kind::state_unwritable, std::strerror(errno));
    while (::flock(descriptor_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            int reason = errno;
            ::close(descriptor_);
            throw dos_error(error_kind::state_unwritable, std::strerror(reason));
        }
    }
}

state_lock::~state_lock() {
    if (descriptor_ >= 0) ::close(descriptor_);  // closing releases the lock
}

}  // namespace dos
