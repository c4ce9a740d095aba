// A cabinet's fixed header (CFHEADER), read for the format table's check, and the names of its
// folders' compression types as listings show them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/archive_formats.h"
#include "archive/decoding/result.h"

namespace archive::cab {

// Flags of the header.
inline constexpr std::uint16_t previous_cabinet = 0x0001;  // the set goes on from a cabinet before
inline constexpr std::uint16_t next_cabinet = 0x0002;      // the set goes on in a cabinet after
inline constexpr std::uint16_t reserve_present = 0x0004;   // reserved areas' sizes follow

struct cabinet_header {
    std::uint32_t size = 0;          // the cabinet's bytes in all
    std::uint32_t files_offset = 0;  // where the first file entry stands
    std::uint16_t folders = 0, files = 0, flags = 0, set_id = 0, index = 0;
};

// The header at the start of bytes; damaged when they are not a cabinet's, unsupported when its
// format version is not 1.3.
archive::decoding::result<cabinet_header> read_cabinet_header(std::span<const std::uint8_t> bytes);

// A cabinet; a later one of a set (it goes on from one before) is read with the set's first.
archive::detection detect_cab(std::span<const std::uint8_t> head, std::uint64_t size);

// The compression type of a folder (its typeCompress word) as lsar names it: "None", "MSZIP",
// "LZX:21" (the window's bits), "Quantum:21"; "type 5" for one no reader knows.
std::string method_name(int compression_type);
// Whether a folder of this type can be decoded (stored, MSZIP, Quantum, LZX).
bool method_known(int compression_type);

}  // namespace archive::cab
