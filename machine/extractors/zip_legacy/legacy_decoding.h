// What the old ZIP decoders share: a bit reader taking bits least significant first, as ZIP
// packs them, and an output that never grows past the member's declared size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/extractors/zip_legacy/zip_legacy.h"

namespace extractors::zip_legacy_detail {

inline zip_legacy_result failure(std::string problem) {
    return {false, std::move(problem)};
}

// Supplies zero bits past the end of the data and remembers it: overrun() tells that a code
// needed more bits than the member holds.
class lsb_bit_reader {
  public:
    explicit lsb_bit_reader(std::span<const std::uint8_t> data) : data_(data) {}

    // Up to 32 bits, the first read in the lowest place.
    std::uint32_t read(int count) {
        while (available_ < count) {
            std::uint64_t byte = 0;
            if (next_ < data_.size()) {
                byte = data_[next_++];
            } else {
                padding_bits_ += 8;
            }
            buffer_ |= byte << available_;
            available_ += 8;
        }
        const std::uint32_t value =
            static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
        buffer_ >>= count;
        available_ -= count;
        return value;
    }
    // Drops the bits left in the current byte.
    void align_to_byte() { read(available_ % 8); }
    // The byte-aligned rest of the data; the reader must be aligned and emptied first.
    std::size_t byte_position() const { return next_ - static_cast<std::size_t>(available_ / 8); }
    void skip_to_byte(std::size_t position) {
        buffer_ = 0;
        available_ = 0;
        next_ = position;
    }
    std::span<const std::uint8_t> data() const { return data_; }
    bool overrun() const { return padding_bits_ > available_; }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;
    int available_ = 0;
    long long padding_bits_ = 0;
};

// The member's bytes, bounded by its declared size.
class bounded_output {
  public:
    bounded_output(std::vector<std::uint8_t>& bytes, std::uint64_t limit)
        : bytes_(bytes), limit_(limit) {
        bytes_.clear();
        bytes_.reserve(static_cast<std::size_t>(limit < (1u << 24) ? limit : (1u << 24)));
    }
    bool full() const { return bytes_.size() >= limit_; }
    std::uint64_t size() const { return bytes_.size(); }
    // length, cut to what still fits under the declared size.
    std::size_t clamp(std::size_t length) const {
        const std::uint64_t room = limit_ - bytes_.size();
        return length < room ? length : static_cast<std::size_t>(room);
    }
    // False when the byte would pass the declared size.
    bool put(std::uint8_t byte) {
        if (full()) return false;
        bytes_.push_back(byte);
        return true;
    }
    // Copies length bytes from distance back. Bytes before the start read as zero when
    // zeros_before_start, otherwise such a distance fails.
    bool copy(std::size_t distance, std::size_t length, bool zeros_before_start) {
        if (distance == 0) return false;
        if (distance > bytes_.size() && !zeros_before_start) return false;
        if (length > limit_ - bytes_.size()) return false;
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t size = bytes_.size();
            bytes_.push_back(distance > size ? 0 : bytes_[size - distance]);
        }
        return true;
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t>& bytes_;
    std::uint64_t limit_;
};

// A canonical prefix code (shorter codes first, equal lengths in symbol order), decoded one bit
// at a time, most significant code bit first. Incomplete codes are allowed; a bit pattern no
// symbol has decodes as -1.
class canonical_code {
  public:
    static constexpr int max_length = 16;
    enum class build_status { complete, incomplete, over_full };

    build_status build(std::span<const std::uint8_t> lengths);
    // inverted: the stored bits are the complement of the code (implode's trees).
    int decode(lsb_bit_reader& bits, bool inverted = false) const {
        std::uint32_t code = 0;
        std::uint32_t first = 0;
        std::uint32_t index = 0;
        for (int length = 1; length <= max_length; ++length) {
            code |= bits.read(1) ^ (inverted ? 1u : 0u);
            const std::uint32_t count = count_[length];
            if (code - first < count) return symbols_[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

  private:
    std::uint16_t count_[max_length + 1] = {};
    std::vector<std::uint16_t> symbols_;
};

zip_legacy_result unshrink(std::span<const std::uint8_t> compressed, bounded_output& output);
zip_legacy_result unreduce(int factor, std::span<const std::uint8_t> compressed,
                           bounded_output& output);
zip_legacy_result explode(std::uint16_t flags, std::span<const std::uint8_t> compressed,
                          bounded_output& output);
zip_legacy_result inflate64(std::span<const std::uint8_t> compressed, bounded_output& output);

}  // namespace extractors::zip_legacy_detail
