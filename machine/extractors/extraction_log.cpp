// extractions.log: records appended under flock, the file trimmed by copying its newest records
// to a new file that replaces it in one rename. A tool that waited for the lock on a file that
// was replaced meanwhile opens the new one and waits again.
#include "machine/extractors/extraction_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "archive/cp437.h"

namespace extractors {

using namespace archive;

namespace {

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool lock(int descriptor) {
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Whether the open descriptor is still the file at the path (not replaced by a trim).
bool still_the_log(int descriptor, const std::filesystem::path& log) {
    struct stat open_status {};
    struct stat path_status {};
    return ::fstat(descriptor, &open_status) == 0 && ::stat(log.c_str(), &path_status) == 0 &&
           open_status.st_dev == path_status.st_dev && open_status.st_ino == path_status.st_ino;
}

// Where the first record after offset from starts: just after a line end, on a line that does
// not begin with a blank. Nothing when no record starts before size.
std::optional<std::uint64_t> record_start_after(int descriptor, std::uint64_t from,
                                                std::uint64_t size) {
    char chunk[4096];
    bool after_line_end = false;
    for (std::uint64_t at = from; at < size;) {
        const ssize_t count = ::pread(descriptor, chunk, sizeof chunk, static_cast<off_t>(at));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return std::nullopt;
        for (ssize_t i = 0; i < count; ++i) {
            if (after_line_end && chunk[i] != ' ') return at + static_cast<std::uint64_t>(i);
            after_line_end = chunk[i] == '\n';
        }
        at += static_cast<std::uint64_t>(count);
    }
    return std::nullopt;
}

// Copies the bytes from offset from to the end of source into target: inside the kernel where
// the file system can, else through a small buffer.
bool copy_tail(int source, std::uint64_t from, std::uint64_t size, int target) {
    auto offset = static_cast<off_t>(from);
    while (static_cast<std::uint64_t>(offset) < size) {
        const ssize_t count = ::copy_file_range(source, &offset, target, nullptr,
                                                static_cast<std::size_t>(size - offset), 0);
        if (count > 0) continue;
        if (count < 0 && errno == EINTR) continue;
        if (count == 0) return false;
        break;  // not between these files: copy through the buffer
    }
    char buffer[16 * 1024];
    while (static_cast<std::uint64_t>(offset) < size) {
        const ssize_t count =
            ::pread(source, buffer, std::min<std::uint64_t>(sizeof buffer, size - offset), offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 ||
            !write_all(target, std::string_view(buffer, static_cast<std::size_t>(count))))
            return false;
        offset += count;
    }
    return true;
}

// A file past kept bytes: its newest whole records within three quarters of kept (or, when the
// newest record alone is longer, within kept), written to a new file that replaces it. The
// quarter left free puts the next copy and sync a quarter of kept bytes of records away, not at
// every run. Called with the lock held; on any failure the log stays as it is. The records are
// found by reading from where the bytes kept begin to the first record's start, and copied
// without passing through the tool's memory.
void trim(int descriptor, const std::filesystem::path& log, std::uint64_t kept) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size <= kept) return;
    auto start = record_start_after(descriptor, size - (kept - kept / 4), size);
    if (!start) start = record_start_after(descriptor, size - kept, size);
    if (!start) return;  // no whole record fits: keep the file
    const std::filesystem::path replacement =
        log.string() + "." + std::to_string(::getpid()) + ".new";
    const int fresh = ::open(replacement.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fresh < 0) return;
    const bool written = copy_tail(descriptor, *start, size, fresh) && ::fsync(fresh) == 0;
    if (::close(fresh) != 0 || !written || ::rename(replacement.c_str(), log.c_str()) != 0) {
        ::unlink(replacement.c_str());
    }
}

}  // namespace

namespace {

std::string record_head(std::time_t when, std::string_view command_line, std::string_view place) {
    char stamp[32];
    std::tm local{};
    ::localtime_r(&when, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string head = std::string(stamp) + "  " + std::string(command_line) + "\n";
    if (!place.empty()) head += "  " + std::string(place) + "\n";
    return head;
}

std::string record_lines(std::string_view report_lines) {
    std::string lines;
    while (!report_lines.empty()) {
        const std::size_t end = report_lines.find('\n');
        const std::string_view line = report_lines.substr(0, end);
        lines += "  " + archive::utf8_from_cp437(line) + "\n";
        if (end == std::string_view::npos) break;
        report_lines.remove_prefix(end + 1);
    }
    return lines;
}

std::string record_tail(int exit_code) {
    return "  exit code " + std::to_string(exit_code) + "\n";
}

// Appends what write puts at the log's end (making its folder when missing), under the lock,
// then trims the log past kept_bytes.
template <typename writer>
bool append_under_lock(const std::filesystem::path& log, std::uint64_t kept_bytes, writer&& write) {
    // Each new try follows a trim by another tool, which has then written its record: the tries
    // end.
    while (true) {
        int descriptor = ::open(log.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0 && errno == ENOENT) {
            // The first run on this machine directory, without a DOS path that made it.
            std::error_code error;
            std::filesystem::create_directories(log.parent_path(), error);
            descriptor = ::open(log.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        }
        if (descriptor < 0) return false;
        if (!lock(descriptor)) {
            ::close(descriptor);
            return false;
        }
        if (!still_the_log(descriptor, log)) {
            ::close(descriptor);  // replaced while this tool waited: the lock is on the new file
            continue;
        }
        const bool written = write(descriptor);
        if (written) trim(descriptor, log, kept_bytes);
        ::close(descriptor);
        return written;
    }
}

}  // namespace

std::string extraction_record(std::time_t when, std::string_view command_line,
                              std::string_view report_lines, int exit_code,
                              std::string_view place) {
    return record_head(when, command_line, place) + record_lines(report_lines) +
           record_tail(exit_code);
}

bool append_to_extraction_log(const std::filesystem::path& log, std::string_view record,
                              std::uint64_t kept_bytes) {
    return append_under_lock(log, kept_bytes,
                             [&](int descriptor) { return write_all(descriptor, record); });
}

bool append_record_to_extraction_log(const std::filesystem::path& log, std::time_t when,
                                     std::string_view command_line,
                                     const report_transcript& report_lines, int exit_code,
                                     std::string_view place, std::uint64_t kept_bytes) {
    auto made_in_memory = [&] {
        return append_to_extraction_log(
            log, extraction_record(when, command_line, report_lines.text(), exit_code, place),
            kept_bytes);
    };
    if (!report_lines.moved_to_file()) return made_in_memory();
    const char* folder = std::getenv("TMPDIR");
    const int record =
        ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (record < 0) return made_in_memory();  // no temporary file to be had now
    std::uint64_t size = 0;
    auto put = [&](const std::string& text) {
        size += text.size();
        return write_all(record, text);
    };
    const bool made = put(record_head(when, command_line, place)) &&
                      report_lines.for_each_piece(
                          [&](std::string_view piece) { return put(record_lines(piece)); }) &&
                      put(record_tail(exit_code));
    if (!made) {
        // The temporary folder is full: the record is made in memory after all.
        ::close(record);
        return made_in_memory();
    }
    const bool written = append_under_lock(
        log, kept_bytes, [&](int descriptor) { return copy_tail(record, 0, size, descriptor); });
    ::close(record);
    return written;
}

}  // namespace extractors
