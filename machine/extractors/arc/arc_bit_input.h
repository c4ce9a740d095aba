// Bit readers over a member's compressed bytes: least significant bit of each byte first, as
// the squeezed, crunched, squashed, crushed and distilled streams are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace extractors::arc {

class lsb_bit_input {
  public:
    explicit lsb_bit_input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // True when `width` (at most 24) more bits are there.
    bool has(unsigned width) {
        refill();
        return count_ >= width;
    }
    // The next `width` bits (at most 24), the first bit read as the lowest; the caller checks
    // has() first, or missing bits read as 0.
    std::uint32_t take(unsigned width) {
        refill();
        std::uint32_t value = static_cast<std::uint32_t>(buffer_ & ((1ull << width) - 1));
        consume(width);
        return value;
    }
    std::uint32_t peek(unsigned width) {
        refill();
        return static_cast<std::uint32_t>(buffer_ & ((1ull << width) - 1));
    }
    // Drops `width` bits (fewer if the data ends first).
    void consume(unsigned width) {
        if (width > count_) width = count_;
        buffer_ = width < 64 ? buffer_ >> width : 0;
        count_ -= width;
    }
    // Drops `bits` bits, however many, refilling as it goes.
    void skip(std::uint64_t bits) {
        while (bits > 0) {
            refill();
            if (count_ == 0) return;
            unsigned part = bits < count_ ? static_cast<unsigned>(bits) : count_;
            consume(part);
            bits -= part;
        }
    }
    // Bits still unread.
    std::uint64_t remaining() const { return count_ + 8ull * (bytes_.size() - position_); }

  private:
    void refill() {
        while (count_ <= 56 && position_ < bytes_.size()) {
            buffer_ |= static_cast<std::uint64_t>(bytes_[position_++]) << count_;
            count_ += 8;
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

}  // namespace extractors::arc
