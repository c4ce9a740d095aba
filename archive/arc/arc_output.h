// Where every ARC/PAK decoder puts its bytes: the decoding kit's bounded output (declared size,
// CRC-16, hand-over to the member's writer) seen through the rule all these methods share: a
// byte past the declared size is damage. Inside the decoders bad data is thrown as
// decode_failure with a one-line message; decode_member turns it into the kit's decode_result.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "archive/decoding/bounded_output.h"

namespace archive::arc {

// Bad compressed data: the message says what was wrong, in a few words.
class decode_failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The member's writer refused more bytes (its own bound or a write error); it has reported why.
class output_refused : public std::runtime_error {
  public:
    output_refused() : std::runtime_error("output refused") {}
};

class decoded_output {
  public:
    explicit decoded_output(decoding::bounded_output& out) : out_(out) {}

    void put(std::uint8_t byte) {
        if (!out_.put(byte)) past_the_end();
    }
    void put(std::span<const std::uint8_t> bytes) {
        if (!out_.put(bytes)) past_the_end();
    }
    // What the window holds before the first byte (zero unless set), before the first byte.
    void set_window_fill(std::uint8_t fill) { out_.set_window_fill(fill); }
    // length bytes from distance back; before the first byte the window's fill.
    void copy(std::size_t distance, std::size_t length) {
        if (!out_.copy(distance, length)) past_the_end();
    }
    std::uint64_t produced() const { return out_.produced(); }
    std::uint64_t room() const { return out_.room(); }
    bool complete() const { return out_.reached(); }

  private:
    [[noreturn]] void past_the_end() const {
        if (out_.refused()) throw output_refused();
        throw decode_failure("more data than the header declares");
    }

    decoding::bounded_output& out_;
};

}  // namespace archive::arc
