// Reading archives from memory and from host files (pread, retried on interruption).
#include "archive/decoding/archive_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace archive::decoding {

std::optional<std::size_t> memory_input::read_at(std::uint64_t offset,
                                                 std::span<std::uint8_t> out) const {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, count);
    return count;
}

result<std::unique_ptr<file_input>> file_input::open(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return io_problem("cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return io_problem("cannot read " + path.string() + ": not a file");
    }
    // The whole file is read once from start to end, mostly.
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<file_input>(
        new file_input(descriptor, static_cast<std::uint64_t>(status.st_size)));
}

file_input::~file_input() {
    ::close(descriptor_);
}

std::optional<std::size_t> file_input::read_at(std::uint64_t offset,
                                               std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(descriptor_, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::unique_ptr<file_input> open_archive(const std::filesystem::path& source,
                                         extraction_report& report) {
    auto input = file_input::open(source);
    if (!input.ok()) report.archive_failed(input.message());
    return std::move(input).value_or(nullptr);
}

std::optional<std::size_t> joined_input::read_at(std::uint64_t offset,
                                                 std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    for (const auto& piece : pieces_) {
        if (done == out.size()) break;
        const std::uint64_t at = offset + done;
        if (at < piece.start || at >= piece.start + piece.size) continue;
        const std::uint64_t within = at - piece.start;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size() - done, piece.size - within));
        const auto got = piece.input->read_at(piece.offset + within, out.subspan(done, count));
        if (!got) return std::nullopt;
        done += *got;
        if (*got < count) break;
    }
    return done;
}

}  // namespace archive::decoding
