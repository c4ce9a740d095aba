// The header of crunched files ("?Z?", 76 FE), parsed from a file's first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/archive_formats.h"

namespace archive::cpm {

struct crunched_header {
    std::string name;     // "NAME.EXT" as stored
    std::string comment;  // the "[...]" after the name, when there is one
    std::uint8_t reference_version = 0, version = 0;  // 0x10-0x2F: version 1.x or 2.x
    bool has_checksum = false;                        // the byte sum follows the codes
    std::uint64_t data_offset = 0;
    bool version_1() const { return (version & 0xF0) == 0x10; }
};

std::optional<crunched_header> read_crunched_header(std::span<const std::uint8_t> head);

archive::detection detect_crunched(std::span<const std::uint8_t> head, std::uint64_t size);

}  // namespace archive::cpm
