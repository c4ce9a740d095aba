// The HA reader for dosunpack, and the check that tells an HA archive by its content.
#pragma once

#include <cstdint>
#include <span>

#include "archive/archive_formats.h"
#include "archive/extraction.h"

namespace archive::ha {

// "HA", a member count and a first member header that parses, of a known method, whose data
// lies inside the file (an empty archive is the four bytes alone).
archive::detection detect_ha(std::span<const std::uint8_t> head, std::uint64_t size);

void extract_ha(const archive::extraction_request&, archive::member_output&,
                archive::extraction_report&);

}  // namespace archive::ha
