// Handing out a range of an archive piece by piece through one bounded buffer.
#include "archive/decoding/byte_source.h"

#include <algorithm>

namespace archive::decoding {

byte_source::byte_source(const archive_input& input, std::uint64_t offset, std::uint64_t length,
                         std::size_t window)
    : offset_(offset) {
    const std::uint64_t size = input.size();
    length_ = offset >= size ? 0 : std::min(length, size - offset);
    const auto memory = input.in_memory();
    if (!memory.empty() || length_ == 0) {
        memory_ = length_ == 0 ? std::span<const std::uint8_t>{}
                               : memory.subspan(static_cast<std::size_t>(offset),
                                                static_cast<std::size_t>(length_));
        return;
    }
    input_ = &input;
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(window, length_)));
}

byte_source::byte_source(std::span<const std::uint8_t> bytes)
    : memory_(bytes), length_(bytes.size()) {}

std::span<const std::uint8_t> byte_source::next() {
    if (handed_ == length_ || read_failed_) return {};
    if (!input_) {
        handed_ = length_;
        return memory_;
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), length_ - handed_));
    const auto got = input_->read_at(offset_ + handed_, std::span(window_.data(), want));
    if (!got || *got == 0) {
        // A failed read, or a file that shrank under us: the range ends here.
        read_failed_ = true;
        return {};
    }
    handed_ += *got;
    return {window_.data(), *got};
}

}  // namespace archive::decoding
