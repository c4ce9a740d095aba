// A ZIP member's local header and data descriptor, read through the archive input (pread): where
// the member's data starts, the CRC-32 and sizes the header repeats, its modification time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/result.h"

namespace archive::zip {

struct zip_local_header {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;  // as stored: 0xFFFFFFFF when its ZIP64 field holds it
    std::uint32_t original_size = 0;
    std::uint64_t data_offset = 0;  // the first byte after the header's name and extra field
    // Seconds since 1970 from an extra field (Info-ZIP's extended timestamp "UT", its older
    // Unix field "UX", PKWARE's Unix field), when one gives it; the last one given counts.
    std::optional<std::int64_t> extra_mtime;

    // Bit 3: the CRC-32 and sizes follow the data, in a data descriptor.
    bool sizes_after_data() const { return (flags & 0x0008) != 0; }
};

// The local header at offset; damaged when there is none there, cut short when it is cut.
decoding::result<zip_local_header> read_zip_local_header(const decoding::archive_input& input,
                                                         std::uint64_t offset);

// The CRC-32 of the data descriptor at offset (right after a member's data); none when the
// bytes there are no data descriptor (the next header's signature, or the end of the archive).
std::optional<std::uint32_t> read_zip_descriptor_crc(const decoding::archive_input& input,
                                                     std::uint64_t offset);

}  // namespace archive::zip
