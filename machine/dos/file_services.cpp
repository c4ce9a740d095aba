// Files and folders of the DOS file services on the host: descriptors, mkdir, unlink, rename,
// each reached from its drive's root at the moment of use (drive_descriptors.h), with every host
// failure read as an error kind.
#include "machine/dos/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/dos/drive_descriptors.h"
#include "machine/dos/error_words.h"

namespace dos {

namespace {

constexpr char end_of_file_mark = 0x1A;

[[noreturn]] void fail(error_kind kind) {
    throw dos_error(kind, std::string(words_of(kind).interpreter));
}

[[noreturn]] void fail_with_errno(int error_number) {
    fail(kind_of_errno(error_number));
}

}  // namespace

void make_directory(const dos_machine& machine, std::string_view path) {
    resolved_path target = machine.resolve(path);
    if (target.device != device_kind::none || target.exists) fail(error_kind::access_denied);
    if (make_directory_beneath(target.location) != 0) {
        // A missing folder on the way is the path's failure, not a missing file's.
        fail(errno == ENOENT ? error_kind::path_not_found : kind_of_errno(errno));
    }
}

void delete_file(const dos_machine& machine, std::string_view path) {
    resolved_path target = machine.resolve(path);
    if (target.device != device_kind::none || !target.exists || target.is_directory) {
        fail(error_kind::file_not_found);
    }
    if (unlink_beneath(target.location) != 0) fail_with_errno(errno);
}

void rename_file(const dos_machine& machine, std::string_view from, std::string_view to) {
    resolved_path source = machine.resolve(from);
    if (source.device != device_kind::none || !source.exists || source.is_directory) {
        fail(error_kind::file_not_found);
    }
    resolved_path target = machine.resolve(to);
    if (target.device != device_kind::none || target.exists || target.host_path.empty()) {
        fail(error_kind::access_denied);
    }
    if (rename_beneath(source.location, target.location) != 0) {
        fail_with_errno(errno);
    }
}

bool file_exists(const dos_machine& machine, std::string_view path) {
    try {
        resolved_path target = machine.resolve(path);
        return target.device == device_kind::none && target.exists && !target.is_directory;
    } catch (const dos_error&) {
        return false;
    }
}

dos_file dos_file::open_for_input(const dos_machine& machine, std::string_view path) {
    resolved_path source = machine.resolve(path);
    dos_file file;
    if (source.device == device_kind::other) fail(error_kind::access_denied);
    if (source.device == device_kind::none) {
        if (!source.exists) fail(error_kind::file_not_found);
        if (source.is_directory) fail(error_kind::access_denied);
        file.descriptor_ = open_beneath(source.location, O_RDONLY);
        if (file.descriptor_ < 0) fail_with_errno(errno);
    }
    return file;
}

dos_file dos_file::open_for_output(const dos_machine& machine, std::string_view path) {
    resolved_path target = machine.resolve(path);
    dos_file file;
    file.output_ = true;
    file.console_ = target.device == device_kind::console;
    if (target.device == device_kind::none) {
        if (target.is_directory) fail(error_kind::access_denied);
        file.descriptor_ = open_beneath(target.location, O_WRONLY | O_CREAT | O_TRUNC);
        if (file.descriptor_ < 0) fail_with_errno(errno);
    }
    return file;
}

dos_file::dos_file(dos_file&& other) noexcept {
    *this = std::move(other);
}

dos_file& dos_file::operator=(dos_file&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    std::swap(output_, other.output_);
    std::swap(console_, other.console_);
    std::swap(buffer_, other.buffer_);
    std::swap(position_, other.position_);
    std::swap(at_end_, other.at_end_);
    return *this;
}

dos_file::~dos_file() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<char> dos_file::peek() {
    if (position_ >= buffer_.size() && !at_end_) {
        buffer_.erase(0, position_);
        position_ = 0;
        std::array<char, 4096> chunk;
        ssize_t count = -1;
        while (descriptor_ >= 0 && (count = ::read(descriptor_, chunk.data(), chunk.size())) < 0 &&
               errno == EINTR) {
        }
        if (count <= 0) {
            at_end_ = true;
        } else {
            buffer_.append(chunk.data(), static_cast<std::size_t>(count));
        }
    }
    if (position_ >= buffer_.size()) return std::nullopt;
    char byte = buffer_[position_];
    if (byte == end_of_file_mark) return std::nullopt;
    return byte;
}

void dos_file::write(std::span<const std::byte> bytes) {
    if (descriptor_ < 0) return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail_with_errno(errno);
        if (count == 0) fail(error_kind::disk_full);
        written += static_cast<std::size_t>(count);
    }
}

void dos_file::close() {
    int descriptor = descriptor_;
    descriptor_ = -1;
    if (descriptor >= 0 && ::close(descriptor) != 0 && output_ && errno != EINTR) {
        fail_with_errno(errno);
    }
}

}  // namespace dos
