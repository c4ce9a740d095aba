// ZIP's central directory read by hand: libarchive cannot hand out the compressed bytes of the
// members whose methods it lacks, so those members are found and read here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace extractors {

struct zip_directory_entry {
    std::string name;  // the stored bytes
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t original_size = 0;
    std::uint64_t local_header_offset = 0;

    bool utf8_name() const { return (flags & 0x0800) != 0; }
    bool encrypted() const { return (flags & 0x0001) != 0; }
};

// The entries of the central directory; none when the archive has no readable one.
std::optional<std::vector<zip_directory_entry>> read_zip_directory(
    std::span<const std::uint8_t> archive);
// Where an entry's compressed bytes start (after its local header); none when out of range.
std::optional<std::uint64_t> zip_data_offset(std::span<const std::uint8_t> archive,
                                             const zip_directory_entry& entry);

}  // namespace extractors
