// Volume names and the volumes' inputs.
#include "archive/rar/rar_volumes.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace archive::rar {
namespace {

bool ends_with(const std::string& file, std::string_view extension) {
    if (file.size() < extension.size()) return false;
    std::string tail = file.substr(file.size() - extension.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == extension;
}
bool ends_with_rar(const std::string& file) {
    return ends_with(file, ".rar");
}

// NAME.partN.rar (or NAME.partN.exe, a self-extracting first volume): the position and width
// of N, when the name has that form.
bool find_part_number(const std::string& file, std::size_t& start, std::size_t& width) {
    if (!ends_with_rar(file) && !ends_with(file, ".exe")) return false;
    std::size_t end = file.size() - 4;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(file[begin - 1]))) --begin;
    if (begin == end) return false;
    start = begin;
    width = end - begin;
    return true;
}

}  // namespace

bool part_naming(const std::string& file) {
    std::size_t start = 0;
    std::size_t width = 0;
    if (!find_part_number(file, start, width)) return false;
    std::string before = file.substr(0, start);
    for (char& c : before) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return before.ends_with(".part");
}

std::filesystem::path next_rar_volume(const std::filesystem::path& volume) {
    return volume_path(volume, 1, part_naming(volume.filename().string()));
}

std::filesystem::path volume_path(const std::filesystem::path& first, std::size_t index,
                                  bool new_naming) {
    if (index == 0) return first;
    const std::string file = first.filename().string();
    const std::filesystem::path folder = first.parent_path();
    std::size_t start = 0;
    std::size_t width = 0;
    if (new_naming && find_part_number(file, start, width)) {
        std::string digits = std::to_string(std::stoull(file.substr(start, width)) + index);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        // The volumes after a self-extracting first one are .rar, in its letter case.
        std::string extension = file.substr(start + width);
        if (!ends_with_rar(file))
            extension = std::isupper(static_cast<unsigned char>(extension[1])) ? ".RAR" : ".rar";
        return folder / (file.substr(0, start) + digits + extension);
    }
    // NAME.rar (or NAME.exe, a self-extractor): NAME.r00 ... NAME.r99, NAME.s00 ...; started
    // from a later volume (NAME.r04), the numbers go on from it. The letter's case follows the
    // first volume's extension.
    std::string stem = file;
    bool upper = false;
    std::size_t number = index - 1;
    if (const auto dot = file.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = file.substr(0, dot);
        const std::string extension = file.substr(dot + 1);
        upper = !extension.empty() && std::isupper(static_cast<unsigned char>(extension[0]));
        const char letter = static_cast<char>(
            std::tolower(static_cast<unsigned char>(extension.empty() ? 0 : extension[0])));
        if (extension.size() == 3 && letter >= 'r' && letter <= 'z' &&
            std::isdigit(static_cast<unsigned char>(extension[1])) &&
            std::isdigit(static_cast<unsigned char>(extension[2])) && !ends_with_rar(file))
            number = static_cast<std::size_t>(letter - 'r') * 100 +
                     static_cast<std::size_t>((extension[1] - '0') * 10 + (extension[2] - '0')) +
                     index;
    }
    char letter = static_cast<char>('r' + number / 100);
    if (upper) letter = static_cast<char>(std::toupper(letter));
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%c%02zu", letter, number % 100);
    return folder / (stem + suffix);
}

const decoding::archive_input* host_volume_set::open(std::size_t index, bool new_naming,
                                                     std::string& problem) {
    if (index < opened_.size()) return opened_[index].get();
    if (index != opened_.size()) {
        problem = "volumes are opened in order";
        return nullptr;
    }
    auto input = decoding::file_input::open(volume_path(first_, index, new_naming));
    if (!input.ok()) {
        problem = input.message();
        return nullptr;
    }
    opened_.push_back(std::move(input).value());
    return opened_.back().get();
}

std::string host_volume_set::name(std::size_t index, bool new_naming) const {
    return volume_path(first_, index, new_naming).filename().string();
}

memory_volume_set::memory_volume_set(std::vector<std::span<const std::uint8_t>> volumes) {
    for (const auto& bytes : volumes)
        volumes_.push_back(std::make_unique<decoding::memory_input>(bytes));
}

const decoding::archive_input* memory_volume_set::open(std::size_t index, bool,
                                                       std::string& problem) {
    if (index < volumes_.size()) return volumes_[index].get();
    problem = "volume " + std::to_string(index + 1) + " is missing";
    return nullptr;
}

std::string memory_volume_set::name(std::size_t index, bool) const {
    return "volume " + std::to_string(index + 1);
}

}  // namespace archive::rar
