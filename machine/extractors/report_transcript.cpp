// The report's lines kept for the run's record: memory first, a temporary file without a name
// (O_TMPFILE in the temporary folder) past 64 KB.
#include "machine/extractors/report_transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace extractors {

namespace {

constexpr std::size_t kept_in_memory = 64 * 1024;

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

int temporary_file() {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace

report_transcript::~report_transcript() {
    if (file_ >= 0) ::close(file_);
}

void report_transcript::add_line(std::string_view line) {
    memory_ += line;
    memory_ += '\n';
    if (memory_.size() < kept_in_memory || file_failed_) return;
    if (file_ < 0) file_ = temporary_file();
    if (file_ < 0 || !write_all(file_, memory_)) {
        // Kept in memory instead; what reached the file stays there, before it.
        file_failed_ = true;
        return;
    }
    in_file_ += memory_.size();
    memory_.clear();
}

bool report_transcript::for_each_piece(const std::function<bool(std::string_view)>& visit) const {
    if (file_ >= 0) {
        std::vector<char> buffer(kept_in_memory);
        std::size_t carried = 0;  // the start of a line the piece before cut
        for (std::uint64_t at = 0; at < in_file_;) {
            if (carried == buffer.size()) buffer.resize(buffer.size() * 2);
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer.size() - carried, in_file_ - at));
            const ssize_t count =
                ::pread(file_, buffer.data() + carried, wanted, static_cast<off_t>(at));
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            at += static_cast<std::uint64_t>(count);
            const std::string_view piece(buffer.data(), carried + static_cast<std::size_t>(count));
            const std::size_t whole = piece.rfind('\n') + 1;  // the file ends with a whole line
            if (whole > 0 && !visit(piece.substr(0, whole))) return false;
            carried = piece.size() - whole;
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
                      buffer.begin() + static_cast<std::ptrdiff_t>(piece.size()), buffer.begin());
        }
    }
    return memory_.empty() || visit(memory_);
}

std::string report_transcript::text() const {
    std::string whole;
    for_each_piece([&](std::string_view piece) {
        whole += piece;
        return true;
    });
    return whole;
}

}  // namespace extractors
