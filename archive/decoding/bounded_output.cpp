// The bounded output's ring: sizing, copies that may overlap or wrap, and the hand-over.
#include "archive/decoding/bounded_output.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "archive/decoding/crc.h"

namespace archive::decoding {

bounded_output::bounded_output(member_output& output, std::uint64_t declared_size,
                               std::size_t history, checksum kind)
    : output_(&output), declared_size_(declared_size), limit_(declared_size), kind_(kind) {
    // The ring must hold the bytes waiting to be handed on (fewer than a piece between
    // operations) and the history behind the newest byte; a member smaller than that never
    // wraps, so it needs no more than its own size.
    std::uint64_t needed = std::max<std::uint64_t>(piece_size, history) + 1;
    if (declared_size < needed) needed = declared_size + 1;
    make_ring(needed);
}

bounded_output::bounded_output(std::size_t history, checksum kind)
    : output_(nullptr), declared_size_(0), limit_(0), kind_(kind) {
    make_ring(std::max<std::uint64_t>(piece_size, history) + 1);
}

void bounded_output::make_ring(std::uint64_t needed) {
    const std::size_t ring_size =
        std::bit_ceil(std::max<std::size_t>(static_cast<std::size_t>(needed), 4096));
    mask_ = ring_size - 1;
    // Eight bytes past the end take the spill of a copy's last word.
    ring_ = std::make_unique_for_overwrite<std::uint8_t[]>(ring_size + 8);
}

void bounded_output::start_member(member_output& output, std::uint64_t declared_size) {
    output_ = &output;
    declared_size_ = declared_size;
    member_start_ = produced_;
    flushed_ = produced_;
    limit_ = declared_size > UINT64_MAX - produced_ ? UINT64_MAX : produced_ + declared_size;
    checksum_ = 0;
    refused_ = false;
}

bool bounded_output::put(std::span<const std::uint8_t> bytes) {
    const bool fits = bytes.size() <= room();
    if (!fits) bytes = bytes.first(static_cast<std::size_t>(room()));
    while (!bytes.empty()) {
        const std::size_t at = produced_ & mask_;
        std::size_t part =
            std::min({bytes.size(), mask_ + 1 - at,
                      static_cast<std::size_t>(piece_size - (produced_ - flushed_))});
        std::memcpy(&ring_[at], bytes.data(), part);
        produced_ += part;
        bytes = bytes.subspan(part);
        if (produced_ - flushed_ >= piece_size) flush();
        if (refused_) return false;
    }
    return fits;
}

bool bounded_output::copy_across(std::size_t distance, std::size_t length) {
    const bool fits = length <= room();
    if (!fits) length = static_cast<std::size_t>(room());
    while (length > 0) {
        std::size_t part =
            std::min(length, static_cast<std::size_t>(piece_size - (produced_ - flushed_)));
        const std::size_t to = produced_ & mask_;
        part = std::min(part, mask_ + 1 - to);
        if (distance > produced_) {
            // Before the start of the stream: the window's fill, up to where real bytes begin.
            part = std::min<std::size_t>(part, distance - produced_);
            std::memset(&ring_[to], fill_, part);
        } else {
            const std::size_t from = (produced_ - distance) & mask_;
            part = std::min(part, mask_ + 1 - from);
            if (distance >= part) {
                // Apart by the distance, or (across the ring's end) by less, the newer bytes
                // then lying before the older: memmove copies forward either way.
                std::memmove(&ring_[to], &ring_[from], part);
            } else {
                // The copy overlaps the bytes it makes: a repeating pattern, byte by byte.
                for (std::size_t i = 0; i < part; ++i) ring_[to + i] = ring_[from + i];
            }
        }
        produced_ += part;
        length -= part;
        if (produced_ - flushed_ >= piece_size) flush();
        if (refused_) return false;
    }
    return fits;
}

void bounded_output::flush() {
    while (flushed_ < produced_ && !refused_) {
        const std::size_t at = flushed_ & mask_;
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(produced_ - flushed_, mask_ + 1 - at));
        const std::span<const std::uint8_t> bytes(&ring_[at], part);
        if (kind_ == checksum::crc32) checksum_ = crc32_update(checksum_, bytes);
        if (kind_ == checksum::crc16)
            checksum_ = crc16_update(static_cast<std::uint16_t>(checksum_), bytes);
        if (!output_->write_member(bytes)) {
            refused_ = true;
            limit_ = produced_;
            return;
        }
        flushed_ += part;
    }
}

decode_result bounded_output::finish() {
    flush();
    return refused_ ? decoding::refused() : complete();
}

}  // namespace archive::decoding
