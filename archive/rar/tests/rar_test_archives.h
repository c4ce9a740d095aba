// Hand-made RAR archives for the reader's tests and fuzz seeds: the blocks with their CRCs, and
// a small RAR 2.0 encoder (literals and short-distance matches through fixed tables) whose
// streams continue from member to member as a solid archive's do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace archive::rar::testing {

using bytes = std::vector<std::uint8_t>;

class msb_bit_writer {
  public:
    void put(std::uint32_t value, int count);
    // The bits so far, the last byte padded with zeros.
    bytes finish() const;

  private:
    bytes bytes_;
    int used_ = 0;  // bits used in the last byte
};

// A RAR 2.0 stream. Its tables give literals 9-bit codes ("1" and the byte), one match symbol
// (length 3) a 1-bit code "0", and distances 1..64 K through 32 classes of 5-bit codes.
class rar20_encoder {
  public:
    // with_tables: the member starts a stream (solid members go on with the tables they have).
    explicit rar20_encoder(bool with_tables);
    void literal(std::uint8_t byte);
    void literals(const std::string& text);
    // A match of three bytes, distance 1..0x1FFF back.
    void match(std::uint32_t distance);
    bytes finish() const { return bits_.finish(); }

  private:
    msb_bit_writer bits_;
};

struct test_member {
    std::string name;
    std::string contents;  // what the member unpacks to (its size and CRC come from here)
    bytes packed;          // the data as stored; empty: contents stored (method 0x30)
    std::uint16_t flags = 0;
    std::uint8_t version = 20;
    std::uint8_t host_os = 0;
    std::uint32_t attributes = 0x20;
    std::uint32_t dos_time = 0x3C6A5C21;  // 2010-03-10 11:33:02
    std::uint32_t crc_override = 0;       // non-zero: this CRC instead of the contents' own
    std::uint64_t unpacked_size = 0;      // non-zero: this size instead of the contents' own
};

test_member member(std::string name, std::string contents, bytes packed = {},
                   std::uint16_t flags = 0, std::uint8_t version = 20);

// The bytes of one block: its CRC computed over the header.
bytes block(std::uint8_t type, std::uint16_t flags, const bytes& fields, const bytes& data = {});
bytes marker();
bytes main_block(std::uint16_t flags);
bytes file_block(const test_member& member);
bytes end_block(std::uint16_t flags = 0);
// marker, main header, the members, end.
bytes archive(std::uint16_t main_flags, const std::vector<test_member>& members,
              bool with_end = true);

std::uint32_t crc_of(const std::string& text);

}  // namespace archive::rar::testing
