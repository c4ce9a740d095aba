// The range decoders a PPMd variant H model can be read through: RAR's carry-less one (the
// coder of Shkarin's original PPMd, with a low end, a 2^24 top and a 2^15 bottom), and 7-Zip's
// (a plain code value, no low end), which lets our model be checked against streams 7-Zip's
// own encoder wrote.
//
// Both offer the model the same three steps: threshold(total) scales the range to total and
// says where the code lies in it; decode(start, size) takes that part of it; decode_bit(size0)
// does both for a binary choice out of 2^14. A code the encoder could not have written
// (outside the range, a total the range cannot hold) is a fault, and the model stops there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/rar/ppmd/ppmd_h_model.h"

namespace archive::rar {

// Reads bytes from a source, zeros past its end (counted).
class ppmd_byte_feed {
  public:
    void start(ppmd_byte_source& source) {
        source_ = &source;
        past_end_ = 0;
    }
    std::uint32_t next() {
        int byte = source_->next_byte();
        if (byte >= 0) return static_cast<std::uint32_t>(byte);
        ++past_end_;
        return 0;
    }
    std::size_t past_end() const { return past_end_; }

  private:
    ppmd_byte_source* source_ = nullptr;
    std::size_t past_end_ = 0;
};

class rar_range_decoder {
  public:
    static constexpr std::uint32_t bin_total_bits = 14;

    // Reads the 4 bytes the code starts with.
    void start(ppmd_byte_source& source) {
        feed_.start(source);
        low_ = 0;
        code_ = 0;
        range_ = 0xFFFFFFFF;
        fault_ = false;
        for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | feed_.next();
    }

    std::uint32_t threshold(std::uint32_t total) {
        range_ /= total;
        if (range_ == 0) [[unlikely]] {
            fault_ = true;
            return total;
        }
        std::uint32_t count = (code_ - low_) / range_;
        if (count >= total) fault_ = true;
        return count;
    }

    void decode(std::uint32_t start, std::uint32_t size) {
        low_ += start * range_;
        range_ *= size;
        normalize();
    }

    unsigned decode_bit(std::uint32_t size0) {
        std::uint32_t total = std::uint32_t{1} << bin_total_bits;
        std::uint32_t count = threshold(total);
        if (count < size0) {
            decode(0, size0);
            return 0;
        }
        decode(size0, total - size0);
        return 1;
    }

    bool fault() const { return fault_; }
    std::size_t bytes_past_end() const { return feed_.past_end(); }

  private:
    static constexpr std::uint32_t top = std::uint32_t{1} << 24;
    static constexpr std::uint32_t bottom = std::uint32_t{1} << 15;

    // Shifts a byte in while the range's ends agree in their top byte, or while the range is
    // below the bottom (then cut to end at the next multiple of the bottom, so that the ends
    // come apart). A range the model never gives (empty) ends the stream.
    void normalize() {
        if (range_ == 0) [[unlikely]] {
            fault_ = true;
            range_ = bottom;
        }
        for (int shifts = 0;; ++shifts) {
            if (shifts == 8) [[unlikely]] {
                fault_ = true;
                break;
            }
            if ((low_ ^ (low_ + range_)) >= top) {
                if (range_ >= bottom) break;
                range_ = (0u - low_) & (bottom - 1);
            }
            code_ = (code_ << 8) | feed_.next();
            range_ <<= 8;
            low_ <<= 8;
        }
    }

    ppmd_byte_feed feed_;
    std::uint32_t low_ = 0;
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0;
    bool fault_ = false;
};

class seven_zip_range_decoder {
  public:
    // A 7-Zip PPMd stream starts with a zero byte, then the 4 bytes of the code.
    void start(ppmd_byte_source& source) {
        feed_.start(source);
        code_ = 0;
        range_ = 0xFFFFFFFF;
        fault_ = feed_.next() != 0;
        for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | feed_.next();
    }

    std::uint32_t threshold(std::uint32_t total) {
        range_ /= total;
        if (range_ == 0) [[unlikely]] {
            fault_ = true;
            return total;
        }
        std::uint32_t count = code_ / range_;
        if (count >= total) fault_ = true;
        return count;
    }

    void decode(std::uint32_t start, std::uint32_t size) {
        code_ -= start * range_;
        range_ *= size;
        normalize();
    }

    unsigned decode_bit(std::uint32_t size0) {
        std::uint32_t bound = (range_ >> 14) * size0;
        unsigned bit;
        if (code_ < bound) {
            bit = 0;
            range_ = bound;
        } else {
            bit = 1;
            code_ -= bound;
            range_ -= bound;
        }
        normalize();
        return bit;
    }

    bool fault() const { return fault_; }
    std::size_t bytes_past_end() const { return feed_.past_end(); }

  private:
    void normalize() {
        if (range_ == 0) [[unlikely]] {
            fault_ = true;
            range_ = 1;
        }
        while (range_ < (std::uint32_t{1} << 24)) {
            code_ = (code_ << 8) | feed_.next();
            range_ <<= 8;
        }
    }

    ppmd_byte_feed feed_;
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0;
    bool fault_ = false;
};

}  // namespace archive::rar
