// Whole files, trees of files and their digests. The digest's CRC-32 is computed here, apart
// from the extractors' own, so that a fault there does not hide in the comparisons.
#include "test_support/files.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace test_support {

namespace {

// The CRC-32 of each byte value, so that a digest takes one step a byte: the trees compared
// hold members of hundreds of megabytes, which a bit at a time takes minutes in the sanitizer
// build.
const std::array<std::uint32_t, 256>& crc32_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t crc = byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            values[byte] = crc;
        }
        return values;
    }();
    return table;
}

std::uint32_t crc32_of(const std::string& bytes) {
    const auto& table = crc32_table();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes)
        crc = (crc >> 8) ^ table[(crc ^ static_cast<std::uint8_t>(c)) & 0xFFu];
    return ~crc;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// In large pieces: a byte at a time, a member of hundreds of megabytes takes long in the debug
// and sanitizer builds.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::string contents;
    std::array<char, 1 << 16> piece{};
    while (stream.read(piece.data(), piece.size()) || stream.gcount() > 0) {
        contents.append(piece.data(), static_cast<std::size_t>(stream.gcount()));
    }
    return contents;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string text = read_file(path);
    return {text.begin(), text.end()};
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& contents) {
    write_file(path, std::string(contents.begin(), contents.end()));
}

std::map<std::string, std::string> read_tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        // Lexically: relative() would resolve a link to its target.
        const std::string relative = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            tree[relative + "@"] = std::filesystem::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = file_digest(read_file(it->path()));
    }
    return tree;
}

std::string file_digest(const std::string& contents) {
    if (contents.size() <= 64) return contents;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "<%zu bytes, CRC %08X>", contents.size(),
                  crc32_of(contents));
    return text.data();
}

std::optional<std::filesystem::path> find_in_any_case(const std::filesystem::path& folder,
                                                      const std::string& relative) {
    const std::string wanted = upper(relative);
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (upper(std::filesystem::relative(entry.path(), folder).generic_string()) == wanted) {
            return entry.path();
        }
    }
    return std::nullopt;
}

long long modification_time(const std::filesystem::path& path) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path))
                   .time_since_epoch())
        .count();
}

}  // namespace test_support
