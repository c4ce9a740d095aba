// Telling from a file's content which of the DOS-era formats it holds: archives by their
// signatures and header checks, disk images by their layouts (a FAT boot sector and a size that
// fits it, DiskDupe's headers, HD-COPY's track map), never by the file's name. The checks are
// the formats' own, run in the order of the extractors' table of formats.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "archive/archive_formats.h"

namespace dosunpack {

struct detected_format {
    // The format the file holds; null when none of them.
    const archive::archive_format* format = nullptr;
    // A later volume of a RAR or ARJ set: read with its first volume, not on its own.
    bool later_volume = false;

    bool to_be_read() const { return format != nullptr && !later_volume; }
};

detected_format detect_format(std::span<const std::uint8_t> file);

// "ZIP", "FAT image", "later volume", "not an archive" ...: the word the report and the listing
// use.
std::string_view format_name(const detected_format& format);

}  // namespace dosunpack
