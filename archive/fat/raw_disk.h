// A raw floppy or hard-disk image in memory, sector 0 first, with the sectors whose data was
// lost on the way (a DDI or HD-COPY track missing from a cut image) marked as such.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace archive::fat {

inline constexpr std::size_t disk_sector_size = 512;

// True when any byte of the range is past the end of an image of size bytes or in one of its
// lost sectors (by 512-byte sector; empty when none was lost).
inline bool range_lost(std::uint64_t size, const std::vector<bool>& lost_sectors,
                       std::uint64_t offset, std::uint64_t length) {
    if (offset > size || size - offset < length) return true;
    if (lost_sectors.empty() || length == 0) return false;
    for (std::uint64_t s = offset / disk_sector_size; s <= (offset + length - 1) / disk_sector_size;
         ++s)
        if (s < lost_sectors.size() && lost_sectors[s]) return true;
    return false;
}

struct raw_disk {
    std::span<const std::uint8_t> bytes;
    std::vector<bool> lost_sectors;  // by 512-byte sector; empty when none was lost

    // True when any byte of the range is past the end of the image or in a lost sector.
    bool lost(std::uint64_t offset, std::uint64_t length) const {
        return range_lost(bytes.size(), lost_sectors, offset, length);
    }
};

// A disk image unpacked from a wrapper format (DDI, HD-COPY): owns the raw bytes.
struct unwrapped_disk {
    std::vector<std::uint8_t> bytes;
    std::vector<bool> lost_sectors;
    raw_disk view() const { return {bytes, lost_sectors}; }

    // Marks every 512-byte sector a range inside the image touches as lost.
    void mark_lost(std::uint64_t offset, std::uint64_t length) {
        if (lost_sectors.empty())
            lost_sectors.assign((bytes.size() + disk_sector_size - 1) / disk_sector_size, false);
        const std::uint64_t end = (offset + length + disk_sector_size - 1) / disk_sector_size;
        for (std::uint64_t s = offset / disk_sector_size; s < end && s < lost_sectors.size(); ++s)
            lost_sectors[s] = true;
    }
};

}  // namespace archive::fat
