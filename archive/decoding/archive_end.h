// What may follow an archive's end mark: nothing, or the padding that a transfer in 128-byte
// blocks (XMODEM, as BBS downloads came) adds. Anything else may hold members no reader sees.
#pragma once

#include <cstdint>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/member_sink.h"

namespace archive::decoding {

// The block a transfer pads the file up to, with 0x1A or 0x00.
inline constexpr std::uint64_t transfer_block = 128;

// Judges the bytes from `end` (just past the archive's last structure) to the input's end: none
// is a whole archive; 0x1A or 0x00 bytes up to the next multiple of transfer_block are noted
// ("N bytes of padding after the end of the archive"); anything else fails the archive
// ("unknown bytes after the end of the archive at offset N").
void check_archive_end(const archive_input& archive, std::uint64_t end, extraction_report& report);

}  // namespace archive::decoding
