// The compressed bytes of one member, read in order: a range of an archive_input handed out in
// pieces no larger than a bounded window (read with pread into one buffer), or a span of memory
// handed out whole. Bit readers and stored copies take their bytes from here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/decoding/archive_input.h"

namespace archive::decoding {

class byte_source {
  public:
    static constexpr std::size_t default_window = std::size_t{256} << 10;

    // The bytes [offset, offset + length) of input, cut at its end. Input already in memory is
    // handed out without a copy.
    byte_source(const archive_input& input, std::uint64_t offset, std::uint64_t length,
                std::size_t window = default_window);
    // Bytes in memory (tests, fuzz targets); they must outlive the source.
    explicit byte_source(std::span<const std::uint8_t> bytes);
    byte_source(const byte_source&) = delete;
    byte_source& operator=(const byte_source&) = delete;

    // The next piece of the range; empty at its end, or once the host failed to read.
    std::span<const std::uint8_t> next();
    // Bytes in the range, and those not yet handed out.
    std::uint64_t length() const { return length_; }
    std::uint64_t remaining() const { return length_ - handed_; }
    // True when the host failed to read: the range then ends early.
    bool read_failed() const { return read_failed_; }

  private:
    const archive_input* input_ = nullptr;  // null for a span of memory
    std::span<const std::uint8_t> memory_;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t handed_ = 0;
    bool read_failed_ = false;
    std::vector<std::uint8_t> window_;
};

}  // namespace archive::decoding
