// Atomic replacement and locking of the machine's state files.
#include "machine/dos/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

std::string escaped_field(std::string_view text) {
    std::string field;
    for (char character : text) {
        auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F || character == '%') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            field += code;
        } else {
            field += character;
        }
    }
    return field;
}

static int hex_digit(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    return -1;
}

std::string unescaped_field(std::string_view field) {
    std::string text;
    for (std::size_t index = 0; index < field.size(); ++index) {
        int high = index + 2 < field.size() ? hex_digit(field[index + 1]) : -1;
        int low = index + 2 < field.size() ? hex_digit(field[index + 2]) : -1;
        if (field[index] == '%' && high >= 0 && low >= 0) {
            text += static_cast<char>(high * 16 + low);
            index += 2;
        } else {
            text += field[index];
        }
    }
    return text;
}

}  // namespace dos
