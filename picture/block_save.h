// The block save of a picture file: a 7-byte header (marker 0xFD, then the segment, offset and
// length words, least significant byte first) and `length` bytes from the start of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "picture/format/picture_file.h"

// The segment word the next block save writes: set to the capture buffer's segment before a
// save and reset to the static data segment after it.
void set_block_segment(std::uint16_t segment);
void reset_block_segment();
std::uint16_t block_segment();

// Creates or truncates the file (a DOS path) and writes the header and the first `length` bytes
// of block. Failures stop the program through the DOS file services ("Disk full" for a short
// write); a block shorter than `length` stops it with "Illegal function call".
void block_save(std::string_view file_name, std::uint16_t offset, std::uint16_t length,
                std::span<const std::byte> block);
