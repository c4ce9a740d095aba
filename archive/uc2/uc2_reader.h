// The UltraCompressor II reader: the archive's header, its central directory, masters, folders
// and the versions of a file, each member decoded and checked against its stored check.
#pragma once

#include <cstdint>
#include <span>

#include "archive/archive_formats.h"
#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"

namespace archive::uc2 {

// "UC2" 1A, the header's second length agreeing with its first, the central directory in the
// first volume and inside the archive.
archive::detection detect_uc2(std::span<const std::uint8_t> head, std::uint64_t size);

void extract_uc2(const archive::extraction_request& request, archive::member_output& output,
                 archive::extraction_report& report);

// The same over an input already open (tests, fuzz targets).
void extract_uc2_from(const archive::decoding::archive_input& input,
                      const archive::extraction_request& request, archive::member_output& output,
                      archive::extraction_report& report);

}  // namespace archive::uc2
