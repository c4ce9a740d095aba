// What a RAR decoder implements, and where its bytes go.
//
// One rar_unpacker serves one unpack version for a whole archive and keeps the solid state
// (window, tables, models) from one member to the next. The reader hands it each member in
// order; a member that is not solid starts the decoder afresh. The packed bytes of a member
// split across volumes come as one byte_source. The decoder writes exactly unpacked_size
// bytes into the sink (which keeps the CRC-32 and passes the bytes on to the output), or
// returns damaged with a few words for the report.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"
#include "archive/extraction.h"

namespace archive::rar {

// The decoded bytes of one member: at most its unpacked size are passed on, to a
// member_output (or to none, when a member is decoded only to keep a solid stream going).
class member_sink {
  public:
    member_sink(member_output* output, std::uint64_t unpacked_size)
        : output_(output), left_(unpacked_size) {}

    // False when the bytes pass the member's size (those that fit are taken) or the output
    // refused them.
    bool take(std::span<const std::uint8_t> bytes);
    // RAR 1.3's members carry its 16-bit sum in place of the CRC-32.
    void use_rar13_checksum() { rar13_ = true; }
    // The CRC-32 of the bytes taken, or their RAR 1.3 sum.
    std::uint32_t crc() const { return crc_; }
    std::uint64_t taken() const { return taken_; }
    std::uint64_t left() const { return left_; }
    // True when the output refused bytes (it has reported why).
    bool refused() const { return refused_; }

  private:
    member_output* output_;
    std::uint64_t left_;
    std::uint64_t taken_ = 0;
    std::uint32_t crc_ = 0;
    bool refused_ = false;
    bool rar13_ = false;
};

class rar_unpacker {
  public:
    virtual ~rar_unpacker() = default;
    // solid: the member continues the previous one's state. dictionary_size: what the
    // member's header declares (the window is at most 4 MB whatever it says).
    virtual decoding::decode_result decode_member(decoding::byte_source& packed,
                                                  std::uint64_t unpacked_size, bool solid,
                                                  std::uint32_t dictionary_size,
                                                  member_sink& sink) = 0;
};

// The decoder of an unpack version (10, 13 and 15: RAR 1.3's compression is RAR 1.5's; 20 and
// 26; 29 and 36), or nothing when there is none.
std::unique_ptr<rar_unpacker> make_unpacker(int unpack_version);
bool have_decoder(int unpack_version);
// The name of the version for messages: "RAR 1.5", "RAR 2.0", "RAR 2.9", or for one no
// RAR made "unpack version 13".
std::string version_name(int unpack_version);

}  // namespace archive::rar
