// The little-endian cursor every header parser reads its fields through: numbers of 1, 2, 4 and
// 8 bytes and runs of bytes, in order from a position or at an offset from the buffer's start,
// never past the buffer's end. A read that would pass it reads nothing, gives 0 (an empty
// run) and leaves the cursor failed, for good: a parser reads a whole header and asks once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace archive::decoding {

class le_cursor {
  public:
    le_cursor() = default;
    // A start past the end fails the cursor at once.
    explicit le_cursor(std::span<const std::uint8_t> bytes, std::size_t at = 0) : bytes_(bytes) {
        if (at > bytes_.size()) {
            failed_ = true;
            at = bytes_.size();
        }
        at_ = at;
    }

    std::size_t position() const { return at_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t left() const { return bytes_.size() - at_; }
    bool has(std::uint64_t count) const { return !failed_ && count <= left(); }
    bool failed() const { return failed_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    std::uint8_t u8() { return static_cast<std::uint8_t>(next(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(next(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(next(4)); }
    std::uint64_t u64() { return next(8); }

    // The number of width bytes (1 to 8) at offset at from the buffer's start; the position
    // stays.
    std::uint64_t number_at(std::size_t at, unsigned width) {
        if (!fits(at, width)) return 0;
        std::uint64_t value = 0;
        for (unsigned i = width; i-- > 0;) value = value << 8 | bytes_[at + i];
        return value;
    }
    std::uint8_t u8_at(std::size_t at) { return static_cast<std::uint8_t>(number_at(at, 1)); }
    std::uint16_t u16_at(std::size_t at) { return static_cast<std::uint16_t>(number_at(at, 2)); }
    std::uint32_t u32_at(std::size_t at) { return static_cast<std::uint32_t>(number_at(at, 4)); }
    std::uint64_t u64_at(std::size_t at) { return number_at(at, 8); }

    // The next count bytes, the position moved past them.
    std::span<const std::uint8_t> take(std::uint64_t count) {
        if (!fits(at_, count)) return {};
        const auto part = bytes_.subspan(at_, static_cast<std::size_t>(count));
        at_ += static_cast<std::size_t>(count);
        return part;
    }
    void skip(std::uint64_t count) {
        if (fits(at_, count)) at_ += static_cast<std::size_t>(count);
    }
    void seek(std::size_t at) {
        if (fits(at, 0)) at_ = at;
    }
    // A parser that finds a field malformed fails the cursor as a read past the end would.
    void fail() { failed_ = true; }

  private:
    bool fits(std::size_t at, std::uint64_t count) {
        if (!failed_ && at <= bytes_.size() && count <= bytes_.size() - at) return true;
        failed_ = true;
        return false;
    }
    std::uint64_t next(unsigned width) {
        const std::uint64_t value = number_at(at_, width);
        if (!failed_) at_ += width;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

}  // namespace archive::decoding
