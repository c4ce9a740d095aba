// The Squeeze It (SQZ) reader for dosunpack, and the check that tells its archives by content.
#pragma once

#include <cstdint>
#include <span>

#include "archive/archive_formats.h"
#include "archive/extraction.h"

namespace archive::sqz {

// "HLSQZ" and a first block that holds: the end, a comment, a password check, another block
// whose size fits, or a member header whose checksum is right.
archive::detection detect_sqz(std::span<const std::uint8_t> head, std::uint64_t size);

void extract_sqz(const archive::extraction_request&, archive::member_output&,
                 archive::extraction_report&);

}  // namespace archive::sqz
