// mmap of a whole regular file, and the opening of a reader's archive through it.
#include "machine/extractors/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace extractors {

mapped_file::mapped_file(const std::filesystem::path& path, std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open " + path.string() + ": " + std::strerror(errno);
        return;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "cannot read " + path.string() + ": not a file";
        close(fd);
        return;
    }
    if (status.st_size > 0) {
        void* mapped =
            mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            problem = "cannot read " + path.string() + ": " + std::strerror(errno);
        } else {
            data_ = static_cast<const std::uint8_t*>(mapped);
            size_ = static_cast<std::size_t>(status.st_size);
        }
    }
    close(fd);
}

void mapped_file::release_resident() const {
    if (data_) madvise(const_cast<std::uint8_t*>(data_), size_, MADV_DONTNEED);
}

mapped_file::~mapped_file() {
    if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::unique_ptr<mapped_file> map_archive(const std::filesystem::path& source,
                                         extraction_report& report) {
    std::string problem;
    auto file = std::make_unique<mapped_file>(source, problem);
    if (problem.empty()) return file;
    report.archive_failed(problem);
    return nullptr;
}

}  // namespace extractors
