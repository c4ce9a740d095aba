// The wrapper formats around raw disk images: DiskDupe's DDI (versions 5 and 7), HD-COPY's
// compressed images and the track-by-track floppy images of ImageDisk (IMD), CopyQM (CQM) and
// TeleDisk (TD0). Each is unwrapped into the raw disk the FAT reader reads.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/fat/raw_disk.h"

namespace archive::fat {

struct unwrap_result {
    std::optional<unwrapped_disk> disk;  // none when the bytes are not this format
    std::string problem;  // set when tracks were lost (the disk is still given) or it is unusable
    std::vector<std::string> notes{};  // what the image says of itself (its comment, its maker)
};

// True when the bytes start like a DDI image of version 5 or 7.
bool looks_like_ddi(std::span<const std::uint8_t> bytes);
unwrap_result unwrap_ddi(std::span<const std::uint8_t> bytes);

// HD-COPY images have no signature; they are recognised by their header's sanity checks.
bool looks_like_hd_copy(std::span<const std::uint8_t> bytes);
unwrap_result unwrap_hd_copy(std::span<const std::uint8_t> bytes);

// Signatures: "IMD " and a header line; "CQ" 0x14 and a header whose bytes sum to 0; "TD" or
// "td" and a header whose CRC holds.
bool looks_like_imd(std::span<const std::uint8_t> bytes);
unwrap_result unwrap_imd(std::span<const std::uint8_t> bytes);
bool looks_like_cqm(std::span<const std::uint8_t> bytes);
unwrap_result unwrap_cqm(std::span<const std::uint8_t> bytes);
bool looks_like_td0(std::span<const std::uint8_t> bytes);
unwrap_result unwrap_td0(std::span<const std::uint8_t> bytes);

}  // namespace archive::fat
