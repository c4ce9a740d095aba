// Growing a RAR 2.9 window without losing the bytes it holds.
#include "archive/rar/rar29_window.h"

namespace archive::rar {

void rar29_window::reserve(std::size_t size) {
    std::size_t wanted = 1;
    while (wanted < size) wanted <<= 1;
    if (wanted <= size_) return;
    // The first ring is not cleared (no byte is read before it is written, and pages a small
    // member never reaches stay untouched); a larger one is, since a match may then reach
    // past the history kept from the smaller ring.
    auto grown = size_ == 0 ? std::make_unique_for_overwrite<std::uint8_t[]>(wanted)
                            : std::make_unique<std::uint8_t[]>(wanted);
    const std::uint64_t kept = produced_ < size_ ? produced_ : size_;
    for (std::uint64_t position = produced_ - kept; position < produced_; ++position)
        grown[position & (wanted - 1)] = ring_[position & mask_];
    ring_ = std::move(grown);
    size_ = wanted;
    mask_ = wanted - 1;
}

}  // namespace archive::rar
