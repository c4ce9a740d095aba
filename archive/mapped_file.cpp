// A whole regular file read or mapped, and the opening of a reader's archive through it.
#include "archive/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace archive {
namespace {

// Files up to this size are read rather than mapped. Mapping and unmapping take the process's
// address-space lock, which several readers working at once in one process (dosunpack's jobs)
// and all their page faults share; reading a floppy image or a small archive costs no more.
constexpr std::size_t largest_read_file = 4u << 20;

// The whole file from the start; false on an error or when it shrank meanwhile.
bool read_all(int fd, std::uint8_t* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t step = pread(fd, into + got, size - got, static_cast<off_t>(got));
        if (step < 0 && errno == EINTR) continue;
        if (step == 0) errno = 0;
        if (step <= 0) return false;
        got += static_cast<std::size_t>(step);
    }
    return true;
}

}  // namespace

decoding::result<std::unique_ptr<mapped_file>> mapped_file::open(
    const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return decoding::io_problem("cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return decoding::io_problem("cannot read " + path.string() + ": not a file");
    }
    std::unique_ptr<mapped_file> file(new mapped_file);
    std::string problem;
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size > 0 && size <= largest_read_file) {
        file->read_.reset(new std::uint8_t[size]);
        if (read_all(fd, file->read_.get(), size)) {
            file->data_ = file->read_.get();
            file->size_ = size;
        } else {
            problem = "cannot read " + path.string() + ": " +
                      (errno != 0 ? std::strerror(errno) : "it changed while being read");
        }
    } else if (size > 0) {
        void* mapped =
            mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            problem = "cannot read " + path.string() + ": " + std::strerror(errno);
        } else {
            file->data_ = static_cast<const std::uint8_t*>(mapped);
            file->size_ = static_cast<std::size_t>(status.st_size);
        }
    }
    close(fd);
    if (!problem.empty()) return decoding::io_problem(std::move(problem));
    return file;
}

mapped_file::~mapped_file() {
    if (data_ && !read_) munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::unique_ptr<mapped_file> map_archive(const std::filesystem::path& source,
                                         extraction_report& report) {
    auto file = mapped_file::open(source);
    if (!file.ok()) report.archive_failed(file.message());
    return std::move(file).value_or(nullptr);
}

}  // namespace archive
