// Test helper: the members of a ZIP file read through its central directory, each with its
// method, flags, sizes, CRC and compressed bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace archive::zip::legacy::testing {

struct zip_member {
    std::string name;
    int method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t original_size = 0;
    std::span<const std::uint8_t> compressed;
};

inline std::uint32_t le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

// Empty when the file has no readable central directory.
inline std::vector<zip_member> zip_members(std::span<const std::uint8_t> zip) {
    std::vector<zip_member> members;
    if (zip.size() < 22) return members;
    std::size_t end = zip.size() - 22;
    while (end > 0 && le(zip, end, 4) != 0x06054b50) --end;
    if (le(zip, end, 4) != 0x06054b50) return members;
    const std::size_t count = le(zip, end + 10, 2);
    std::size_t at = le(zip, end + 16, 4);
    for (std::size_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
        if (le(zip, at, 4) != 0x02014b50) break;
        zip_member member;
        member.flags = static_cast<std::uint16_t>(le(zip, at + 8, 2));
        member.method = static_cast<int>(le(zip, at + 10, 2));
        member.crc = le(zip, at + 16, 4);
        const std::size_t compressed_size = le(zip, at + 20, 4);
        member.original_size = le(zip, at + 24, 4);
        const std::size_t name_length = le(zip, at + 28, 2);
        const std::size_t extra_length = le(zip, at + 30, 2);
        const std::size_t comment_length = le(zip, at + 32, 2);
        const std::size_t local = le(zip, at + 42, 4);
        member.name.assign(zip.begin() + at + 46, zip.begin() + at + 46 + name_length);
        const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        member.compressed = zip.subspan(data, compressed_size);
        members.push_back(member);
        at += 46 + name_length + extra_length + comment_length;
    }
    return members;
}

}  // namespace archive::zip::legacy::testing
