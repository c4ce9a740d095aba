// UltraCompressor II's one compression method ("ultra": LZ77 over a 64 KB window with Huffman
// codes sent block by block), its delta variants, and the 16-bit check UC2 keeps of every member,
// of each master and of the central directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/decode_result.h"
#include "archive/extraction.h"

namespace archive::uc2 {

// The check UC2 calls its Fletcher checksum: the exclusive or of the data's little-endian 16-bit
// words (a last odd byte as a word of its own), started from 0xA55A.
class check16 {
  public:
    void update(std::span<const std::uint8_t> bytes);
    std::uint16_t value() const { return value_; }

  private:
    std::uint16_t value_ = 0xA55A;
    bool odd_ = false;  // an odd number of bytes so far: the next byte is a word's upper half
};

// What the method number stored with a member says: the distance of the delta coding the
// decoder's bytes undergo before they are handed on (0 for none), or nothing for a method this
// reader does not know (80 is UC2's "turbo" method; the rest are no method at all).
std::optional<int> delta_of_method(std::uint16_t method);

struct stream_result {
    archive::decoding::decode_result result;
    std::uint16_t check = 0;     // of the bytes decoded (before delta coding is undone)
    std::uint64_t produced = 0;  // bytes handed on
};

// Decodes the stream in [offset, offset + length) of input into output, at most declared_size
// bytes of it; a stream that ends before declared_size bytes is damaged only when exact is set.
// history is what the window holds before the stream's first byte (a master's bytes; nothing:
// zeros), delta the method's delta distance.
stream_result decode_stream(const archive::decoding::archive_input& input, std::uint64_t offset,
                            std::uint64_t length, std::span<const std::uint8_t> history, int delta,
                            archive::member_output& output, std::uint64_t declared_size,
                            bool exact);

// The same into memory (the central directory, masters): at most limit bytes.
struct memory_result {
    archive::decoding::decode_result result;
    std::uint16_t check = 0;
    std::vector<std::uint8_t> bytes;
};
memory_result decode_to_memory(const archive::decoding::archive_input& input, std::uint64_t offset,
                               std::uint64_t length, std::span<const std::uint8_t> history,
                               int delta, std::uint64_t limit, bool exact);

// The dictionary UC2 ships with, its "SuperMaster": 49,152 bytes of English text, DOS listings
// and program bytes that every member without a master of its own is primed with.
std::span<const std::uint8_t> super_master();

}  // namespace archive::uc2
