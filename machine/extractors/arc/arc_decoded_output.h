// Where every ARC/PAK decoder puts its bytes: a buffer that keeps the member's CRC-16, refuses
// any byte past the size the header declares and hands full buffers on to the member's writer.
// Decoders report bad data by throwing decode_failure with a one-line message.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace extractors::arc {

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
    // The consumer receives each full buffer in order; false stops the member (output_refused).
    using consumer = std::function<bool(std::span<const std::uint8_t>)>;

    decoded_output(std::uint64_t declared_size, consumer take);

    void put(std::uint8_t byte) {
        if (remaining_ == 0) throw decode_failure("more data than the header declares");
        --remaining_;
        if (fill_ == buffer_.size()) flush();
        buffer_[fill_++] = byte;
    }
    void put(std::span<const std::uint8_t> bytes);
    // Hands on what is buffered; call once the decoder has ended.
    void flush();

    std::uint64_t produced() const { return declared_size_ - remaining_; }
    std::uint64_t declared_size() const { return declared_size_; }
    bool complete() const { return remaining_ == 0; }
    // The CRC of every byte flushed so far.
    std::uint16_t crc() const { return crc_; }

  private:
    std::uint64_t declared_size_;
    std::uint64_t remaining_;
    consumer take_;
    std::vector<std::uint8_t> buffer_;
    std::size_t fill_ = 0;
    std::uint16_t crc_ = 0;
};

}  // namespace extractors::arc
