// The Hyper (HYP) reader for dosunpack, and the check that tells its archives by content.
#pragma once

#include <cstdint>
#include <span>

#include "archive/archive_formats.h"
#include "archive/extraction.h"

namespace archive::hyp {

// A member header at 0 (0x1A, "ST" or "HP", a name of printable bytes) whose data lies inside
// the file.
archive::detection detect_hyp(std::span<const std::uint8_t> head, std::uint64_t size);

void extract_hyp(const archive::extraction_request&, archive::decoding::member_output&,
                 archive::decoding::extraction_report&);

}  // namespace archive::hyp
