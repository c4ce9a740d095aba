// ACE's compressed bits come in 32-bit little-endian words, each read from its most significant
// bit down. A member's data (its parts in one volume after another, read as one stream) is
// handed to the kit's most-significant-first bit reader through this input, which gives the
// bytes of each word in reverse order; a last word cut short reads as if filled with zeros.
// Unswapped, the same input reads a stored member's parts as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/decoding/archive_input.h"

namespace archive::ace {

struct data_part {
    const archive::decoding::archive_input* input;
    std::uint64_t offset;
    std::uint64_t length;
};

class word_swapped_input final : public archive::decoding::archive_input {
  public:
    word_swapped_input(std::vector<data_part> parts, bool swapped = true);
    // Swapped, the bytes rounded up to whole words.
    std::uint64_t size() const override {
        return swapped_ ? (length_ + 3) & ~std::uint64_t{3} : length_;
    }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override;

  private:
    // The stream's bytes [offset, offset + out.size()) as stored, zeros past its end.
    bool read_stored(std::uint64_t offset, std::span<std::uint8_t> out) const;

    std::vector<data_part> parts_;
    std::uint64_t length_ = 0;
    bool swapped_;
    mutable std::vector<std::uint8_t> buffer_;
};

}  // namespace archive::ace
