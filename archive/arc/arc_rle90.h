// The "packing" stage of ARC methods 3, 4, 6, 7, 8 and 10 (run-length encoding with the flag
// byte 0x90), undone between a decoder and its output.
#pragma once

#include <cstdint>
#include <span>

#include "archive/arc/arc_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::arc {

// Byte grammar of the packed stream:
//   packed := { literal | run | flag_literal }
//   literal := any byte but 0x90              -> that byte
//   flag_literal := 0x90 0x00                 -> one 0x90
//   run := 0x90 n   (n = 1..255)              -> the byte before, n copies in all: n - 1 more
// A run repeats the last byte written by a literal or a run; a run before any byte, or one
// that would pass the declared size, is bad data.
class rle90_expander {
  public:
    explicit rle90_expander(decoded_output& out) : out_(out) {}

    void put(std::uint8_t byte) {
        if (after_flag_) {
            after_flag_ = false;
            if (byte == 0) {
                out_.put(0x90);
                last_ = 0x90;
                return;
            }
            repeat(byte);
        } else if (byte == 0x90) {
            after_flag_ = true;
        } else {
            out_.put(byte);
            last_ = byte;
        }
    }
    // A dictionary decoder's strings, mostly two to five bytes long, go through the one-byte
    // path inline; in a longer span the runs of plain bytes go on as whole spans and only
    // flags are taken one by one.
    void put(std::span<const std::uint8_t> bytes) {
        if (bytes.size() <= short_span) {
            for (const std::uint8_t byte : bytes) put(byte);
            return;
        }
        put_long(bytes);
    }

  private:
    static constexpr std::size_t short_span = 8;
    void put_long(std::span<const std::uint8_t> bytes);
    void repeat(std::uint8_t count);

    decoded_output& out_;
    int last_ = -1;
    bool after_flag_ = false;
};

// Method 3: the member data is the packed stream itself.
void unpack_rle90(decoding::byte_source& input, decoded_output& out);

}  // namespace archive::arc
