// The arithmetic decoder HA's ASC and HSC methods share: 16-bit bounds and code value, bits taken
// from the member's bytes most significant first. Past the end of the data it reads one bits, as
// HA's own reader does, and counts the bytes it made up, so a member cut short is told from one
// that ends with its end symbol. A frequency total of 0 or an interval outside the total can only
// come from damaged data (the models never offer one); the decoder then remembers the damage
// and narrows nothing, and the decoders stop at their next symbol.
#pragma once

#include <cstdint>
#include <span>

#include "archive/decoding/byte_source.h"

namespace archive::ha {

class arithmetic_decoder {
  public:
    explicit arithmetic_decoder(archive::decoding::byte_source& source) : source_(source) {
        code_ = static_cast<std::uint16_t>(next_byte() << 8);
        code_ |= next_byte();
    }
    arithmetic_decoder(const arithmetic_decoder&) = delete;
    arithmetic_decoder& operator=(const arithmetic_decoder&) = delete;

    // Where the code value lies in [0, total): the cumulative frequency its symbol covers.
    std::uint16_t threshold(std::uint32_t total) {
        if (total == 0 || total > 0xFFFF) {
            broken_ = true;
            return 0;
        }
        const std::uint32_t range = std::uint32_t{high_} - low_ + 1;
        const std::uint32_t at =
            code_ < low_ ? total : ((std::uint32_t{code_} - low_ + 1) * total - 1) / range;
        if (at >= total) {
            broken_ = true;
            return static_cast<std::uint16_t>(total - 1);
        }
        return static_cast<std::uint16_t>(at);
    }

    // Narrows the interval to the symbol covering [low, high) of total, and takes in the bits
    // that settles.
    void narrow(std::uint32_t low, std::uint32_t high, std::uint32_t total) {
        if (total == 0 || total > 0xFFFF || low >= high || high > total) {
            broken_ = true;
            return;
        }
        const std::uint32_t range = std::uint32_t{high_} - low_ + 1;
        high_ = static_cast<std::uint16_t>(low_ + range * high / total - 1);
        low_ = static_cast<std::uint16_t>(low_ + range * low / total);
        while (((high_ ^ low_) & 0x8000) == 0) {
            low_ = static_cast<std::uint16_t>(low_ << 1);
            high_ = static_cast<std::uint16_t>(high_ << 1 | 1);
            code_ = static_cast<std::uint16_t>(code_ << 1 | next_bit());
        }
        while ((low_ & 0x4000) && !(high_ & 0x4000)) {
            low_ = static_cast<std::uint16_t>((low_ << 1) & 0x7FFF);
            high_ = static_cast<std::uint16_t>(high_ << 1 | 0x8001);
            code_ = static_cast<std::uint16_t>(((code_ << 1) ^ 0x8000) | next_bit());
        }
    }

    // True once the data could not have come from HA's coder.
    bool broken() const { return broken_; }
    // Bytes read past the end of the data (one bits made up); an encoder's last bits may leave
    // the decoder a few bytes short of its window, never more.
    std::uint32_t bytes_past_end() const { return past_end_; }
    // True when the host failed to read the member's data.
    bool read_failed() const { return source_.read_failed(); }

  private:
    std::uint8_t next_byte() {
        if (at_ == piece_.size()) {
            piece_ = source_.next();
            at_ = 0;
            if (piece_.empty()) {
                if (past_end_ < UINT32_MAX) ++past_end_;
                return 0xFF;
            }
        }
        return piece_[at_++];
    }
    std::uint16_t next_bit() {
        if (bits_left_ == 0) {
            byte_ = next_byte();
            bits_left_ = 8;
        }
        --bits_left_;
        return (byte_ >> bits_left_) & 1;
    }

    archive::decoding::byte_source& source_;
    std::span<const std::uint8_t> piece_;
    std::size_t at_ = 0;
    std::uint16_t low_ = 0;
    std::uint16_t high_ = 0xFFFF;
    std::uint16_t code_ = 0;
    std::uint8_t byte_ = 0;
    int bits_left_ = 0;
    std::uint32_t past_end_ = 0;
    bool broken_ = false;
};

}  // namespace archive::ha
