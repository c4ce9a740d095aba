// An LBR library's directory: its entries as stored, read from the library's first sectors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_formats.h"

namespace archive::cpm {

inline constexpr std::uint64_t lbr_sector = 128;

struct lbr_entry {
    std::uint8_t status = 0;  // 00 active, FE deleted, anything else unused
    std::string name;         // "NAME.EXT" from the blank-padded fields
    std::uint16_t index = 0, sectors = 0, crc = 0;
    std::uint16_t created = 0, changed = 0, created_time = 0, changed_time = 0;
    std::uint8_t pad = 0;  // bytes of the last sector that are not the member's
    std::uint64_t offset() const { return std::uint64_t{index} * lbr_sector; }
    // The member's bytes: its sectors less the pad (a pad of a whole sector or more is none).
    std::uint64_t size() const {
        const std::uint64_t whole = std::uint64_t{sectors} * lbr_sector;
        return pad < lbr_sector && pad <= whole ? whole - pad : whole;
    }
};

struct lbr_directory {
    std::uint16_t sectors = 0;       // the directory's own
    std::uint16_t crc = 0;           // stored for it (0: none)
    std::vector<lbr_entry> entries;  // every entry after the directory's own, in order
};

// The directory's first entry at the start of head: blanks for a name, index 0, its length in
// sectors, nothing in its times, pad or filler. Nothing when head is not an LBR library's start.
std::optional<std::uint16_t> lbr_directory_sectors(std::span<const std::uint8_t> head);
// Every entry of the whole directory (directory: its sectors * 128 bytes).
lbr_directory read_lbr_directory(std::span<const std::uint8_t> directory);
// The directory's CRC as stored in it: over its bytes with its own CRC field as zeros.
std::uint16_t lbr_directory_crc(std::span<const std::uint8_t> directory);

archive::detection detect_lbr(std::span<const std::uint8_t> head, std::uint64_t size);

// A CP/M date (days from 31 December 1977, day 1 the first of January 1978) and DOS-format time
// as a DOS date and time; nothing before 1980 or for day 0.
std::optional<std::uint32_t> dos_date_time_of_cpm(std::uint16_t day, std::uint16_t time);

}  // namespace archive::cpm
