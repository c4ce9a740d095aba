// The ZOO reader (dosunpack only): ZOO 1.x and 2.x archives, members stored, LZW (method 1) or
// lh5-style (method 2), with their long names, folders and comments; deleted entries skipped.
#pragma once

#include <cstdint>
#include <span>

#include "archive/archive_formats.h"
#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"

namespace archive::zoo {

// Walks the chain of entries of archive and hands each member to output.
void read_zoo(const archive::decoding::archive_input& archive, bool keep_folders,
              archive::member_output& output, archive::extraction_report& report);

void extract_zoo(const archive::extraction_request& request, archive::member_output& output,
                 archive::extraction_report& report);

// A ZOO header at the file's start (its tag at 20, its start pointer and that pointer's
// negation), and the first entry's tag where head holds it.
archive::detection detect_zoo(std::span<const std::uint8_t> head, std::uint64_t size);

}  // namespace archive::zoo
