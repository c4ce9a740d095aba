// Telling from a file's content which of the DOS-era formats it holds: archives by their
// signatures and header checks, disk images by their layouts (a FAT boot sector and a size that
// fits it, DiskDupe's headers, HD-COPY's track map), never by the file's name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace collection {

enum class detected_format {
    none,     // none of the formats
    volume,   // a later volume of a RAR or ARJ set: read with its first volume
    ddi,      // DiskDupe image
    fat,      // raw FAT12/FAT16 disk image
    hd_copy,  // HD-COPY compressed disk image
    zip,
    arj,
    lzh,
    rar,
    pak,
    arc,
};

detected_format detect_format(std::span<const std::uint8_t> file);

// "ZIP", "FAT image", "not an archive" ...: the word the report and the listing use.
std::string_view format_name(detected_format format);

}  // namespace collection
