// What every ARJ decoder shares: where decoded bytes go, how a decoder ends, and the history
// window that LZ matches copy from and that is handed on to the sink in large pieces.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace extractors::arj {

// Receives a member's decoded bytes in order. False means "stop": the output refused them.
class byte_sink {
  public:
    virtual ~byte_sink() = default;
    virtual bool take(std::span<const std::uint8_t> bytes) = 0;
};

enum class decode_outcome { complete, damaged, refused };

struct decode_result {
    decode_outcome outcome = decode_outcome::complete;
    std::string problem;  // what was wrong with the data, when damaged
};

inline decode_result damaged(std::string problem) {
    return {decode_outcome::damaged, std::move(problem)};
}

// A 128 KiB ring of the bytes produced so far. Matches may reach back at most 65,536 bytes, and
// unflushed bytes never exceed 64 KiB plus one match, so nothing unflushed is overwritten.
class history_window {
  public:
    static constexpr std::size_t size = std::size_t{1} << 17;
    static constexpr std::size_t mask = size - 1;
    static constexpr std::size_t flush_threshold = std::size_t{1} << 16;

    history_window() : ring_(size) {}

    std::uint64_t produced() const { return produced_; }
    void put(std::uint8_t byte) { ring_[produced_++ & mask] = byte; }
    // Copies length bytes from distance back; the caller has checked distance <= produced().
    void copy(std::size_t distance, std::size_t length) {
        std::size_t from = (produced_ - distance) & mask;
        for (std::size_t i = 0; i < length; ++i) {
            ring_[produced_++ & mask] = ring_[from];
            from = (from + 1) & mask;
        }
    }
    bool flush_due() const { return produced_ - flushed_ >= flush_threshold; }
    // Hands every byte not yet flushed to the sink, at most up to limit bytes in all.
    bool flush(byte_sink& sink, std::uint64_t limit) {
        const std::uint64_t end = produced_ < limit ? produced_ : limit;
        while (flushed_ < end) {
            const std::size_t start = flushed_ & mask;
            std::size_t count = static_cast<std::size_t>(end - flushed_);
            if (count > size - start) count = size - start;
            if (!sink.take(std::span<const std::uint8_t>(ring_.data() + start, count)))
                return false;
            flushed_ += count;
        }
        return true;
    }

  private:
    std::vector<std::uint8_t> ring_;
    std::uint64_t produced_ = 0;
    std::uint64_t flushed_ = 0;
};

// Reads bits most significant first, as ARJ packs them. Past the end it supplies zero bits and
// remembers having done so: overrun() then tells that the data was shorter than the code needed.
class msb_bit_reader {
  public:
    explicit msb_bit_reader(std::span<const std::uint8_t> data) : data_(data) { refill(); }

    // The next count (1..32) bits without consuming them.
    std::uint32_t peek(int count) const {
        return static_cast<std::uint32_t>(buffer_ >> (64 - count));
    }
    void skip(int count) {
        buffer_ <<= count;
        available_ -= count;
        if (available_ < 32) refill();
    }
    std::uint32_t read(int count) {
        if (count == 0) return 0;
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    // True once a bit beyond the data has been consumed.
    bool overrun() const { return padding_bits_ > available_; }

  private:
    void refill() {
        while (available_ <= 56) {
            std::uint64_t byte = 0;
            if (next_ < data_.size()) {
                byte = data_[next_++];
            } else {
                padding_bits_ += 8;
            }
            buffer_ |= byte << (56 - available_);
            available_ += 8;
        }
    }

    std::span<const std::uint8_t> data_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;
    int available_ = 0;
    long long padding_bits_ = 0;
};

}  // namespace extractors::arj
