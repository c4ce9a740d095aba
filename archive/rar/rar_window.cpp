// The RAR decoders' sliding window.
#include "archive/rar/rar_window.h"

#include <algorithm>
#include <cstring>

#include "archive/rar/rar_unpacker.h"

namespace archive::rar {
namespace {

std::size_t window_size_for(std::uint64_t declared) {
    std::size_t size = sliding_window::smallest;
    while (size < declared && size < sliding_window::largest) size <<= 1;
    return size;
}

}  // namespace

sliding_window::sliding_window(std::uint64_t declared_size)
    : size_(window_size_for(declared_size)),
      mask_(size_ - 1),
      // Not cleared: a byte is read only once written (reaches before the history read as
      // zero without touching the ring), so pages a small member never reaches stay untouched.
      ring_(std::make_unique_for_overwrite<std::uint8_t[]>(size_)) {}

void sliding_window::grow_to(std::uint64_t declared_size) {
    const std::size_t wanted = window_size_for(declared_size);
    if (wanted <= size_) return;
    // Cleared: a match may reach past the history kept from the smaller ring.
    auto ring = std::make_unique<std::uint8_t[]>(wanted);
    // The history keeps its place relative to the position in the larger ring.
    const std::uint64_t kept = std::min<std::uint64_t>(position_, size_);
    for (std::uint64_t i = position_ - kept; i < position_; ++i)
        ring[i & (wanted - 1)] = ring_[i & mask_];
    ring_ = std::move(ring);
    size_ = wanted;
    mask_ = wanted - 1;
}

void sliding_window::forget_history() {
    position_ = 0;
    flushed_ = 0;
}

void sliding_window::copy(std::size_t distance, std::size_t length) {
    if (distance > position_) {
        // Reaching before the history: those bytes are zero.
        while (length > 0 && distance > position_) {
            put(0);
            --length;
        }
    }
    std::size_t from = (position_ - distance) & mask_;
    std::size_t to = position_ & mask_;
    position_ += length;
    if (distance >= length && from + length <= size_ && to + length <= size_) {
        std::memmove(&ring_[to], &ring_[from], length);
        return;
    }
    for (; length > 0; --length) {
        ring_[to] = ring_[from];
        to = (to + 1) & mask_;
        from = (from + 1) & mask_;
    }
}

bool sliding_window::flush(member_sink& sink, std::uint64_t end) {
    end = std::min(end, position_);
    while (flushed_ < end) {
        const std::size_t start = flushed_ & mask_;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - flushed_, size_ - start));
        flushed_ += count;
        if (!sink.take({&ring_[start], count})) return false;
    }
    return true;
}

}  // namespace archive::rar
