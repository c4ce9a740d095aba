// The DOS file services over the machine's drives, numbered as in BASIC, with DOS's failure
// messages. Files are plain host descriptors; items and lines are read through a small buffer.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "platform/failure_report.h"
#include "platform/internal/dos_machine_access.h"
#include "platform/internal/platform_backend.h"
#include "platform/text_screen.h"

namespace {

constexpr int first_file_number = 1;
constexpr int last_file_number = 255;
constexpr std::size_t longest_item = 255;
constexpr char end_of_file_mark = 0x1A;

enum class file_mode { input, output };

struct open_file {
    file_mode mode = file_mode::input;
    int descriptor = -1;   // -1 for the NUL device (and CON on output)
    bool console = false;  // output goes to the text screen
    std::string buffer;    // input read ahead, from position on
    std::size_t position = 0;
    bool at_end = false;
};

std::array<std::optional<open_file>, last_file_number + 1> files;

[[noreturn]] void stop_for(const dos::dos_error& error, std::string_view where) {
    switch (error.kind()) {
        case dos::error_kind::file_not_found:
            stop_with_failure(file_not_found, where);
        case dos::error_kind::access_denied:
            stop_with_failure(path_file_access_error, where);
        default:
            stop_with_failure(path_not_found, where);
    }
}

[[noreturn]] void stop_for_errno(int error, std::string_view where) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) stop_with_failure(disk_full, where);
    if (error == ENOENT) stop_with_failure(file_not_found, where);
    if (error == ENOTDIR) stop_with_failure(path_not_found, where);
    stop_with_failure(path_file_access_error, where);
}

dos::resolved_path resolve(std::string_view path, std::string_view where) {
    try {
        return current_dos_machine().resolve(path);
    } catch (const dos::dos_error& error) {
        stop_for(error, where);
    }
}

open_file& file_for(int file_number, file_mode mode, std::string_view where) {
    if (file_number < first_file_number || file_number > last_file_number || !files[file_number] ||
        files[file_number]->mode != mode) {
        stop_with_failure(illegal_function_call, where);
    }
    return *files[file_number];
}

void check_free_number(int file_number, std::string_view where) {
    if (file_number < first_file_number || file_number > last_file_number) {
        stop_with_failure(illegal_function_call, where);
    }
    if (files[file_number]) stop_with_failure(path_file_access_error, where);
}

// The next byte of an input file without taking it; nullopt at the end (or at Ctrl-Z).
std::optional<char> peek(open_file& file) {
    if (file.position >= file.buffer.size() && !file.at_end) {
        file.buffer.erase(0, file.position);
        file.position = 0;
        std::array<char, 4096> chunk;
        ssize_t count = -1;
        while (file.descriptor >= 0 &&
               (count = ::read(file.descriptor, chunk.data(), chunk.size())) < 0 &&
               errno == EINTR) {
        }
        if (count <= 0) {
            file.at_end = true;
        } else {
            file.buffer.append(chunk.data(), static_cast<std::size_t>(count));
        }
    }
    if (file.position >= file.buffer.size()) return std::nullopt;
    char byte = file.buffer[file.position];
    if (byte == end_of_file_mark) return std::nullopt;
    return byte;
}

// Takes CR LF, LF or CR at the reading position.
void skip_line_end(open_file& file) {
    auto byte = peek(file);
    if (byte == '\r') {
        ++file.position;
        byte = peek(file);
    }
    if (byte == '\n') ++file.position;
}

}  // namespace

void change_directory(std::string_view path) {
    try {
        current_dos_machine().change_directory(path);
    } catch (const dos::dos_error& error) {
        stop_for(error, "change_directory");
    }
}

void make_directory(std::string_view path) {
    auto target = resolve(path, "make_directory");
    if (target.device != dos::device_kind::none || target.exists) {
        stop_with_failure(path_file_access_error, "make_directory");
    }
    if (::mkdir(target.host_path.c_str(), 0777) != 0) {
        if (errno == ENOSPC) stop_with_failure(disk_full, "make_directory");
        if (errno == ENOENT || errno == ENOTDIR)
            stop_with_failure(path_not_found, "make_directory");
        stop_with_failure(path_file_access_error, "make_directory");
    }
}

void delete_file(std::string_view path) {
    auto target = resolve(path, "delete_file");
    if (target.device != dos::device_kind::none || !target.exists || target.is_directory) {
        stop_with_failure(file_not_found, "delete_file");
    }
    if (::unlink(target.host_path.c_str()) != 0) stop_for_errno(errno, "delete_file");
}

void rename_file(std::string_view from, std::string_view to) {
    auto source = resolve(from, "rename_file");
    if (source.device != dos::device_kind::none || !source.exists || source.is_directory) {
        stop_with_failure(file_not_found, "rename_file");
    }
    auto target = resolve(to, "rename_file");
    if (target.device != dos::device_kind::none || target.exists || target.host_path.empty()) {
        stop_with_failure(path_file_access_error, "rename_file");
    }
    if (std::rename(source.host_path.c_str(), target.host_path.c_str()) != 0) {
        stop_for_errno(errno, "rename_file");
    }
}

bool file_exists(std::string_view path) {
    try {
        auto target = current_dos_machine().resolve(path);
        return target.device == dos::device_kind::none && target.exists && !target.is_directory;
    } catch (const dos::dos_error&) {
        return false;
    }
}

void open_for_input(int file_number, std::string_view path) {
    check_free_number(file_number, "open_for_input");
    auto source = resolve(path, "open_for_input");
    open_file file;
    file.mode = file_mode::input;
    if (source.device == dos::device_kind::other) {
        stop_with_failure(path_file_access_error, "open_for_input");
    }
    if (source.device == dos::device_kind::none) {
        if (!source.exists) stop_with_failure(file_not_found, "open_for_input");
        if (source.is_directory) stop_with_failure(path_file_access_error, "open_for_input");
        file.descriptor = ::open(source.host_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file.descriptor < 0) stop_for_errno(errno, "open_for_input");
    }
    files[file_number] = std::move(file);
}

std::string read_item(int file_number) {
    open_file& file = file_for(file_number, file_mode::input, "read_item");
    std::optional<char> byte;
    while ((byte = peek(file)) &&
           (*byte == ' ' || *byte == '\t' || *byte == '\r' || *byte == '\n')) {
        ++file.position;
    }
    if (!byte) stop_with_failure(input_past_end_of_file, "read_item");
    std::string item;
    while ((byte = peek(file)) && *byte != ',' && *byte != '\r' && *byte != '\n' &&
           item.size() < longest_item) {
        item += *byte;
        ++file.position;
    }
    if (byte == ',') {
        ++file.position;
    } else {
        skip_line_end(file);
    }
    return item;
}

std::string read_line(int file_number) {
    open_file& file = file_for(file_number, file_mode::input, "read_line");
    if (!peek(file)) stop_with_failure(input_past_end_of_file, "read_line");
    std::string line;
    std::optional<char> byte;
    while ((byte = peek(file)) && *byte != '\r' && *byte != '\n') {
        line += *byte;
        ++file.position;
    }
    skip_line_end(file);
    return line;
}

void open_for_output(int file_number, std::string_view path) {
    check_free_number(file_number, "open_for_output");
    auto target = resolve(path, "open_for_output");
    open_file file;
    file.mode = file_mode::output;
    file.console = target.device == dos::device_kind::console;
    if (target.device == dos::device_kind::none) {
        if (target.is_directory) stop_with_failure(path_file_access_error, "open_for_output");
        file.descriptor =
            ::open(target.host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (file.descriptor < 0) stop_for_errno(errno, "open_for_output");
    }
    files[file_number] = std::move(file);
}

void write_bytes(int file_number, std::span<const std::byte> bytes) {
    open_file& file = file_for(file_number, file_mode::output, "write_bytes");
    if (file.console) {
        write_teletype({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return;
    }
    if (file.descriptor < 0) return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(file.descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) stop_for_errno(errno, "write_bytes");
        if (count == 0) stop_with_failure(disk_full, "write_bytes");
        written += static_cast<std::size_t>(count);
    }
}

void close_file(int file_number) {
    if (file_number < first_file_number || file_number > last_file_number) {
        stop_with_failure(illegal_function_call, "close_file");
    }
    auto& slot = files[file_number];
    if (!slot) return;
    int descriptor = slot->descriptor;
    bool output = slot->mode == file_mode::output;
    slot.reset();
    if (descriptor >= 0 && ::close(descriptor) != 0 && output && errno != EINTR) {
        stop_for_errno(errno, "close_file");
    }
}

void close_all_files() {
    for (int number = first_file_number; number <= last_file_number; ++number) {
        auto& slot = files[number];
        if (slot && slot->descriptor >= 0) ::close(slot->descriptor);
        slot.reset();
    }
}
