// Finding and opening the volumes of an ARJ archive.
#include "archive/arj/arj_volumes.h"

#include <cctype>
#include <cstdio>
#include <system_error>

namespace archive::arj {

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

const decoding::archive_input* file_volume_source::open(int index) {
    if (index < 0) return nullptr;
    if (static_cast<std::size_t>(index) >= files_.size()) files_.resize(index + 1);
    if (files_[index]) return files_[index].get();
    const auto path = index == 0 ? std::optional<std::filesystem::path>(first_)
                                 : find_file(volume_path(first_, index));
    if (!path) return nullptr;
    files_[index] = decoding::file_input::open(*path).value_or(nullptr);
    return files_[index].get();
}

std::string file_volume_source::name(int index) const {
    return volume_path(first_, index).filename().string();
}

memory_volume_source::memory_volume_source(std::vector<std::vector<std::uint8_t>> volumes)
    : volumes_(std::move(volumes)) {
    for (const auto& volume : volumes_) inputs_.emplace_back(volume);
}

const decoding::archive_input* memory_volume_source::open(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= inputs_.size()) return nullptr;
    return &inputs_[index];
}

std::string memory_volume_source::name(int index) const {
    return volume_path("ARCHIVE.ARJ", index).string();
}

}  // namespace archive::arj
