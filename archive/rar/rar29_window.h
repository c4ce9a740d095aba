// The window a RAR 2.9 stream decodes into: a ring of the last bytes produced, addressed by
// their position since the stream began (a solid stream runs on over all its members). Bytes
// leave it in order once decoded and, inside a filter's block, once filtered.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace archive::rar {

class rar29_window {
  public:
    // Makes the ring at least size bytes (a power of two), keeping what it holds.
    void reserve(std::size_t size);
    void clear() { produced_ = 0; }

    std::size_t size() const { return size_; }
    std::uint64_t produced() const { return produced_; }

    void put(std::uint8_t byte) { ring_[produced_++ & mask_] = byte; }
    // Copies length bytes from distance back; the caller checked 1 <= distance <= produced()
    // and distance <= size().
    void copy(std::size_t distance, std::size_t length) {
        const std::size_t to = produced_ & mask_;
        const std::size_t from = (produced_ - distance) & mask_;
        produced_ += length;
        std::uint8_t* ring = ring_.get();
        if (to + length <= size_ && from + length <= size_) {
            if (length < 8) {
                for (std::size_t i = 0; i < length; ++i) ring[to + i] = ring[from + i];
            } else if (distance >= 8) {
                copy_far(ring + to, ring + from, length);
            } else {
                copy_near(ring + to, ring + from, distance, length);
            }
            return;
        }
        for (std::size_t i = 0; i < length; ++i) ring[(to + i) & mask_] = ring[(from + i) & mask_];
    }
    // The bytes [start, start + length), at most size() back, in one or two pieces.
    void pieces(std::uint64_t start, std::size_t length, std::span<const std::uint8_t>& first,
                std::span<const std::uint8_t>& second) const {
        const std::size_t at = start & mask_;
        const std::size_t head = length < size_ - at ? length : size_ - at;
        first = {ring_.get() + at, head};
        second = {ring_.get(), length - head};
    }

  private:
    // A match of at least 8 bytes from at least 8 back, eight bytes at a time: each piece read
    // lies wholly before the one written (also when the match overlaps itself). The last piece
    // ends at the match's end, writing again some bytes with what they already hold.
    static void copy_far(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
        std::uint64_t piece;
        for (std::size_t i = 0; i + 8 <= length; i += 8) {
            std::memcpy(&piece, from + i, 8);
            std::memcpy(to + i, &piece, 8);
        }
        std::memcpy(&piece, from + length - 8, 8);
        std::memcpy(to + length - 8, &piece, 8);
    }
    // A match of at least 8 bytes from 1-7 back repeats its first distance bytes: they are laid
    // out once, repeated over 16 bytes, and written eight at a time from the place in the
    // repeat where each piece starts (byte by byte, each would wait for the one before).
    static void copy_near(std::uint8_t* to, const std::uint8_t* from, std::size_t distance,
                          std::size_t length) {
        std::uint8_t repeat[16];
        for (std::size_t i = 0; i < sizeof repeat; ++i) repeat[i] = from[i % distance];
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8) std::memcpy(to + i, repeat + i % distance, 8);
        std::memcpy(to + i, repeat + i % distance, length - i);
    }

    // Not cleared when made: no byte is read before it is written, and pages of a large
    // dictionary that a small member never reaches are never touched.
    std::unique_ptr<std::uint8_t[]> ring_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    std::uint64_t produced_ = 0;
};

}  // namespace archive::rar
