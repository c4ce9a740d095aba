// The headers of squeezed files: SQ (Greenlaw's, "?Q?" names) and SQ2, parsed from a file's
// first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/archive_formats.h"

namespace archive::cpm {

struct squeezed_header {
    bool sq2 = false;
    std::string name;               // as stored
    std::uint16_t checksum = 0;     // the low 16 bits of the sum of the unsqueezed bytes
    std::uint64_t data_offset = 0;  // where the Huffman tree starts
    std::optional<std::uint32_t> dos_date_time;  // SQ2's header stamp
};

// Nothing when the bytes do not start a squeezed file's header.
std::optional<squeezed_header> read_squeezed_header(std::span<const std::uint8_t> head);

// The stamp that NSQ and SQPC write after the end code (FF77, date, time, their sum), found in
// the tail of the file (its last bytes, with the padding of 128-byte records after it).
std::optional<std::uint32_t> squeezed_trailer_stamp(std::span<const std::uint8_t> tail);

archive::detection detect_squeezed(std::span<const std::uint8_t> head, std::uint64_t size);

}  // namespace archive::cpm
