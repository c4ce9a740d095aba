// The wrapper formats around raw disk images: DiskDupe's DDI (versions 5 and 7) and HD-COPY's
// compressed images. Each is unwrapped into the raw disk the FAT reader reads.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "machine/extractors/raw_disk.h"

namespace extractors {

struct unwrap_result {
    std::optional<unwrapped_disk> disk;  // none when the bytes are not this format
    std::string problem;  // set when tracks were lost (the disk is still given) or it is unusable
};

// True when the bytes start like a DDI image of version 5 or 7.
bool looks_like_ddi(std::span<const std::uint8_t> bytes);
unwrap_result unwrap_ddi(std::span<const std::uint8_t> bytes);

// HD-COPY images have no signature; they are recognised by their header's sanity checks.
bool looks_like_hd_copy(std::span<const std::uint8_t> bytes);
unwrap_result unwrap_hd_copy(std::span<const std::uint8_t> bytes);

}  // namespace extractors
