// The sliding window the RAR LZ decoders share: the bytes decoded so far, which matches copy
// from, kept across the members of a solid archive, and handed on to the member being
// written. Its size is the dictionary the member's header declares (64 KB to 4 MB, a power of
// two), so a hostile header can make it no larger than 4 MB.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace archive::rar {

class member_sink;

class sliding_window {
  public:
    static constexpr std::size_t smallest = std::size_t{64} << 10;
    static constexpr std::size_t largest = std::size_t{4} << 20;

    // Any declared size is rounded up to a power of two within [smallest, largest].
    explicit sliding_window(std::uint64_t declared_size);
    sliding_window(const sliding_window&) = delete;
    sliding_window& operator=(const sliding_window&) = delete;

    std::size_t size() const { return size_; }
    // Grows the window for a solid member that declares a larger dictionary, keeping the
    // history; never shrinks it.
    void grow_to(std::uint64_t declared_size);
    // Forgets the history: a member that is not solid starts from an empty window, whose
    // bytes read as zero.
    void forget_history();

    // Bytes produced since the window was made or forgot its history.
    std::uint64_t position() const { return position_; }
    void put(std::uint8_t byte) {
        ring_[position_ & mask_] = byte;
        ++position_;
    }
    // The byte distance (1..size) back; zero before the start of the history.
    std::uint8_t byte_back(std::size_t distance) const {
        return distance > position_ ? 0 : ring_[(position_ - distance) & mask_];
    }
    // length bytes from distance (1..size) back, overlapping as LZ77 copies do.
    void copy(std::size_t distance, std::size_t length);

    // Bytes not yet handed to a member.
    std::uint64_t pending() const { return position_ - flushed_; }
    // True when the bytes waiting fill half the window: a decoder flushes then, so that no
    // match (far shorter than half the window) can overwrite a byte not yet handed on.
    bool flush_due() const { return pending() >= size_ / 2; }
    // Hands the waiting bytes up to position end (all of them by default) to sink; false when
    // the sink refused them (the member is over).
    bool flush(member_sink& sink, std::uint64_t end = UINT64_MAX);
    // Where the bytes handed on end: a member decoded next starts here. Bytes a member's last
    // match wrote past its end wait for the next member of a solid stream.
    std::uint64_t flushed() const { return flushed_; }

  private:
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    std::unique_ptr<std::uint8_t[]> ring_;
    std::uint64_t position_ = 0;
    std::uint64_t flushed_ = 0;
};

}  // namespace archive::rar
