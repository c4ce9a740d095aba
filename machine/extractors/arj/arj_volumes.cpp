// Finding and mapping the volumes of an ARJ archive.
#include "machine/extractors/arj/arj_volumes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <system_error>

namespace extractors::arj {

std::filesystem::path volume_path(const std::filesystem::path& first, int index) {
    if (index == 0) return first;
    const std::string extension = first.extension().string();
    const bool lower =
        extension.size() > 1 && std::islower(static_cast<unsigned char>(extension[1]));
    char suffix[16];
    if (index < 100) {
        std::snprintf(suffix, sizeof suffix, ".%c%02d", lower ? 'a' : 'A', index);
    } else {
        std::snprintf(suffix, sizeof suffix, ".%03d", index % 1000);
    }
    std::filesystem::path path = first;
    path.replace_extension(suffix);
    return path;
}

struct file_volume_source::mapping {
    std::span<const std::uint8_t> bytes;
    void* address = nullptr;
    std::size_t length = 0;
    ~mapping() {
        if (address != nullptr) munmap(address, length);
    }
};

file_volume_source::file_volume_source(std::filesystem::path first) : first_(std::move(first)) {}
file_volume_source::~file_volume_source() = default;

namespace {

bool same_ignoring_case(const std::string& left, const std::string& right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(left[i])) !=
            std::tolower(static_cast<unsigned char>(right[i])))
            return false;
    return true;
}

// The path itself when it names a regular file, else a file beside it whose name differs only
// in letter case.
std::optional<std::filesystem::path> find_file(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string wanted = path.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (same_ignoring_case(entry.path().filename().string(), wanted) &&
            entry.is_regular_file(error))
            return entry.path();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> file_volume_source::open(int index) {
    if (index < 0) return std::nullopt;
    if (static_cast<std::size_t>(index) >= mappings_.size()) mappings_.resize(index + 1);
    if (mappings_[index]) return mappings_[index]->bytes;
    const auto path = index == 0 ? std::optional<std::filesystem::path>(first_)
                                 : find_file(volume_path(first_, index));
    if (!path) return std::nullopt;
    const int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    auto result = std::make_unique<mapping>();
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    if (status.st_size > 0) {
        void* address = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                             MAP_PRIVATE, descriptor, 0);
        if (address == MAP_FAILED) {
            ::close(descriptor);
            return std::nullopt;
        }
        result->address = address;
        result->length = static_cast<std::size_t>(status.st_size);
        result->bytes = {static_cast<const std::uint8_t*>(address), result->length};
        madvise(address, result->length, MADV_SEQUENTIAL);
    }
    ::close(descriptor);
    mappings_[index] = std::move(result);
    return mappings_[index]->bytes;
}

std::string file_volume_source::name(int index) const {
    return volume_path(first_, index).filename().string();
}

std::optional<std::span<const std::uint8_t>> memory_volume_source::open(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= volumes_.size()) return std::nullopt;
    return std::span<const std::uint8_t>(volumes_[index]);
}

std::string memory_volume_source::name(int index) const {
    return volume_path("ARCHIVE.ARJ", index).string();
}

}  // namespace extractors::arj
