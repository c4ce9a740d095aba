// Copying files of the drives: a temporary file beside the target, renamed over it when whole.
#include "machine/interpreter/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

// A new file of a name no other entry has, in folder: a descriptor and the name, or -1.
int make_temporary_file(int folder, std::string& name) {
    static std::mt19937 numbers{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(numbers()));
        name = std::string(".copy.") + suffix;
        int file = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0 || errno != EEXIST) return file;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// Reads up to the buffer's size from the source; a count, 0 at its end, -1 with errno.
ssize_t read_some(int input, char* buffer, std::size_t size) {
    while (true) {
        if (interrupt_pending()) {
            errno = EINTR;  // Ctrl-C at the prompt: the copy stops
            return -1;
        }
        ssize_t count = ::read(input, buffer, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

namespace {

int write_whole(int output, const char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t written = ::write(output, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

// Copies the sources, one after the other, into a temporary file beside the target, renamed
// over it when complete, so that a failed copy never leaves a half-written target. As text
// (/A) each source ends at its first Ctrl-Z and the target ends with one, as DOS writes a text
// file; as binary every byte is copied. One file's copy keeps its date and time, as DOS keeps
// them; files joined into one have the time of the copy. Each is reached from its drive's
// root as it is opened. An errno, or 0.
int copy_file_bytes(const std::vector<copy_source>& sources, const drive_location& target,
                    bool text) {
    auto folder = open_entry_folder(target, false);
    if (!folder) return errno;
    if (folder->name.empty()) return EISDIR;
    std::string temporary;
    int output = make_temporary_file(folder->folder.get(), temporary);
    if (output < 0) return errno;
    int error = 0;
    char buffer[65536];
    for (const auto& source : sources) {
        bool console = source.console >= 0;
        int input = console ? source.console : open_beneath(source.location, O_RDONLY);
        if (input < 0) {
            error = errno;
            break;
        }
        // The console is read a byte at a time, so that nothing after its Ctrl-Z is taken.
        const std::size_t size = console ? 1 : sizeof buffer;
        bool ended = false;
        while (error == 0 && !ended) {
            ssize_t count = read_some(input, buffer, size);
            if (count < 0) error = errno;
            if (count <= 0) break;
            std::size_t kept = static_cast<std::size_t>(count);
            if (text || console) {
                const void* end_of_file = std::memchr(buffer, 0x1A, kept);
                if (end_of_file) {
                    kept = static_cast<std::size_t>(static_cast<const char*>(end_of_file) - buffer);
                    ended = true;
                }
            }
            error = write_whole(output, buffer, kept);
        }
        struct stat status {};
        if (error == 0 && !console && sources.size() == 1 && ::fstat(input, &status) == 0) {
            const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
            if (::futimens(output, times) != 0) error = errno;
        }
        if (!console) ::close(input);
        if (error != 0) break;
    }
    if (error == 0 && text) error = write_whole(output, "\x1A", 1);
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(output, 0666 & ~mask) != 0 && error == 0) error = errno;
    if (::close(output) != 0 && error == 0) error = errno;
    const int at = folder->folder.get();
    if (error == 0 && ::renameat(at, temporary.c_str(), at, folder->name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) ::unlinkat(at, temporary.c_str(), 0);
    return error;
}

}  // namespace dos
