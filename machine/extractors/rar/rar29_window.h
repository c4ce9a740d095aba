// The window a RAR 2.9 stream decodes into: a ring of the last bytes produced, addressed by
// their position since the stream began (a solid stream runs on over all its members). Bytes
// leave it in order once decoded and, inside a filter's block, once filtered.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace extractors::rar {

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
            std::size_t i = 0;
            if (distance >= 8) {
                // Eight bytes at a time: each piece read lies wholly before the one written
                // (also when the match overlaps itself), and none passes the match's end.
                for (; i + 8 <= length; i += 8) {
                    std::uint64_t piece;
                    std::memcpy(&piece, ring + from + i, 8);
                    std::memcpy(ring + to + i, &piece, 8);
                }
            }
            for (; i < length; ++i) ring[to + i] = ring[from + i];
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
    // Not cleared when made: no byte is read before it is written, and pages of a large
    // dictionary that a small member never reaches are never touched.
    std::unique_ptr<std::uint8_t[]> ring_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    std::uint64_t produced_ = 0;
};

}  // namespace extractors::rar
