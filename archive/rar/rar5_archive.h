// The RAR 5 reader: the members of an archive or volume set, walked by rar5_checks, decoded in
// order (solid streams across members), each checked against its CRC-32 or BLAKE2sp and handed
// to the member_output.
#pragma once

#include <filesystem>
#include <vector>

#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"

namespace archive::rar {

// volumes: the set's files that exist, the first one first; inputs: the same, open.
void extract_rar5_archive(const std::vector<const decoding::archive_input*>& inputs,
                          const std::vector<std::filesystem::path>& volumes, member_output& output,
                          extraction_report& report);

// Memory a stream may take: a larger dictionary (and a stream that large) is refused.
inline constexpr std::uint64_t rar5_largest_window = std::uint64_t{1} << 30;

}  // namespace archive::rar
