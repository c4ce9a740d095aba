// Where a member's decoder puts its bytes: a history ring that LZ matches copy from, bounded by
// the size the member's header declares, keeping the member's checksum and handing the bytes on
// to the member_output in large pieces.
//
// The output never passes the declared size: put and copy write what fits and return false for
// the rest. reached() says when the size is reached; each decoder decides what that means (a
// stream that may carry padding after its data stops there, one that must end exactly treats
// more output as damage). When the member_output refuses bytes (it has reported why), refused()
// turns true and the output takes nothing more: reached() is then true as well, so decoding
// loops end, and finish() says refused.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "archive/decoding/decode_result.h"
#include "archive/decoding/member_sink.h"

namespace archive::decoding {

enum class checksum { none, crc16, crc32 };

class bounded_output {
  public:
    // Bytes are handed on once this many are waiting.
    static constexpr std::size_t piece_size = std::size_t{256} << 10;

    // history: the farthest back (in bytes) a match may reach; the ring holds at least that
    // much, and never more than the member needs.
    bounded_output(member_output& output, std::uint64_t declared_size, std::size_t history = 0,
                   checksum kind = checksum::none);
    // For solid archives, one history across members: made with the history alone, the output
    // takes bytes only after start_member, and copies reach back into earlier members.
    explicit bounded_output(std::size_t history, checksum kind = checksum::none);
    // Starts the next member of a solid stream (the previous one finished): a fresh declared
    // size, checksum and refusal, the history kept.
    void start_member(member_output& output, std::uint64_t declared_size);
    bounded_output(const bounded_output&) = delete;
    bounded_output& operator=(const bounded_output&) = delete;

    std::uint64_t declared_size() const { return declared_size_; }
    // Bytes of this member so far.
    std::uint64_t produced() const { return produced_ - member_start_; }
    // Bytes that still fit under the declared size.
    std::uint64_t room() const { return limit_ - produced_; }
    bool reached() const { return produced_ == limit_; }
    bool refused() const { return refused_; }

    // One byte; false when it does not fit.
    bool put(std::uint8_t byte) {
        if (produced_ == limit_) return false;
        ring_[produced_ & mask_] = byte;
        if (++produced_ - flushed_ >= piece_size) flush();
        return true;
    }
    // Bytes in order; false when not all of them fit (those that fit are written).
    bool put(std::span<const std::uint8_t> bytes);
    // What the window holds before the stream's first byte: zero unless the method says
    // otherwise (LHA's and PAK's windows start full of blanks). Set before the first byte.
    void set_window_fill(std::uint8_t fill) { fill_ = fill; }
    // length bytes copied from distance (>= 1, at most the history) back, overlapping as LZ77
    // copies do; bytes before the start of the stream read as the window's fill (a decoder
    // that forbids such distances checks distance <= produced() first). False when not all of
    // them fit.
    bool copy(std::size_t distance, std::size_t length) {
        // The common short match, inside the ring and the member: eight bytes at a time when
        // the distance allows (the ring has room for the last word's spill), else byte by byte.
        const std::size_t to = produced_ & mask_;
        const std::size_t from = (produced_ - distance) & mask_;
        if (distance <= produced_ && length <= 512 && length <= limit_ - produced_ &&
            produced_ - flushed_ + length < piece_size && to + length <= mask_ + 1 &&
            from + length <= mask_ + 1 && from < to) {
            std::uint8_t* out = &ring_[to];
            const std::uint8_t* in = &ring_[from];
            if (distance >= 8) {
                for (std::size_t i = 0; i < length; i += 8) std::memcpy(out + i, in + i, 8);
            } else {
                for (std::size_t i = 0; i < length; ++i) out[i] = in[i];
            }
            produced_ += length;
            return true;
        }
        return copy_across(distance, length);
    }
    // The byte distance (1..history) back; the window's fill before the start of the stream.
    std::uint8_t byte_back(std::size_t distance) const {
        return distance > produced_ ? fill_ : ring_[(produced_ - distance) & mask_];
    }

    // Hands on every byte still waiting. complete(), or refused() when the member_output
    // refused bytes at any point.
    decode_result finish();
    // The checksum of the bytes handed on so far (all of them after finish()).
    std::uint32_t checksum_value() const { return checksum_; }

  private:
    bool copy_across(std::size_t distance, std::size_t length);
    void flush();

    void make_ring(std::uint64_t needed);

    member_output* output_;
    std::uint64_t declared_size_;
    std::uint64_t limit_;
    checksum kind_;
    std::size_t mask_ = 0;
    std::unique_ptr<std::uint8_t[]> ring_;
    std::uint64_t member_start_ = 0;  // where this member starts in the stream
    std::uint64_t produced_ = 0;      // bytes of the whole stream
    std::uint64_t flushed_ = 0;
    std::uint32_t checksum_ = 0;
    bool refused_ = false;
    std::uint8_t fill_ = 0;
};

}  // namespace archive::decoding
