// Bit readers over a byte_source, in both bit orders: most significant bit of each byte first
// (ARJ, LZH, RAR) and least significant first (ARC, PAK, ZIP). Past the end of the data they
// supply zero bits and remember it: overrun() then tells that a code needed more bits than the
// member holds. At least 32 bits are always buffered, so peek(n) and skip(n) for n <= 32 cost a
// shift and a compare, as table-driven Huffman decoding wants.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "archive/decoding/byte_source.h"

namespace archive::decoding {

enum class bit_order { msb_first, lsb_first };

template <bit_order order>
class bit_reader {
  public:
    explicit bit_reader(byte_source& source) : source_(source) { refill(); }
    bit_reader(const bit_reader&) = delete;
    bit_reader& operator=(const bit_reader&) = delete;

    // The next count (1..32) bits without consuming them: for msb_first the first bit read is
    // the value's highest, for lsb_first its lowest.
    std::uint32_t peek(int count) const {
        if constexpr (order == bit_order::msb_first) {
            return static_cast<std::uint32_t>(buffer_ >> (64 - count));
        } else {
            return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
        }
    }
    // Consumes count (0..32) bits.
    void skip(int count) {
        if constexpr (order == bit_order::msb_first) {
            buffer_ <<= count;
        } else {
            buffer_ >>= count;
        }
        available_ -= count;
        if (available_ < 32) refill();
    }
    // Reads count (0..32) bits.
    std::uint32_t read(int count) {
        if (count == 0) return 0;
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    // Drops the bits left in the current byte.
    void align_to_byte() { skip(available_ % 8); }
    // True once a bit beyond the data has been consumed.
    bool overrun() const { return padding_bits_ > available_; }
    // Bits of the data not consumed yet (the padding not counted).
    std::uint64_t bits_left() const {
        const std::int64_t buffered = available_ > padding_bits_ ? available_ - padding_bits_ : 0;
        return static_cast<std::uint64_t>(buffered) +
               8 * (static_cast<std::uint64_t>(end_ - next_) + source_.remaining());
    }
    // True when the data ended (or the host failed to read) before a bit it was asked for.
    bool read_failed() const { return source_.read_failed(); }

  private:
    void refill() {
        while (available_ <= 56) {
            if (next_ == end_ && !fetch()) {
                // Zero bits past the end; the buffer already holds zeros there.
                available_ += 8;
                padding_bits_ += 8;
                continue;
            }
            if (end_ - next_ >= 8) {
                refill_word();
                return;
            }
            const std::uint64_t byte = *next_++;
            if constexpr (order == bit_order::msb_first) {
                buffer_ |= byte << (56 - available_);
            } else {
                buffer_ |= byte << available_;
            }
            available_ += 8;
        }
    }
    // Takes as many whole bytes as fit from eight that are there.
    void refill_word() {
        std::uint64_t word;
        std::memcpy(&word, next_, 8);
        const int taken = (64 - available_) >> 3;
        const int filled = available_ + 8 * taken;
        if constexpr (order == bit_order::msb_first) {
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            word >>= available_;
            if (filled < 64) word &= ~std::uint64_t{0} << (64 - filled);
        } else {
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            word = available_ == 0 ? word : word << available_;
            if (filled < 64) word &= (std::uint64_t{1} << filled) - 1;
        }
        buffer_ |= word;
        next_ += taken;
        available_ = filled;
    }
    bool fetch() {
        const auto piece = source_.next();
        if (piece.empty()) return false;
        next_ = piece.data();
        end_ = piece.data() + piece.size();
        return true;
    }

    byte_source& source_;
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint64_t buffer_ = 0;
    int available_ = 0;
    std::int64_t padding_bits_ = 0;
};

using msb_bit_reader = bit_reader<bit_order::msb_first>;
using lsb_bit_reader = bit_reader<bit_order::lsb_first>;

}  // namespace archive::decoding
