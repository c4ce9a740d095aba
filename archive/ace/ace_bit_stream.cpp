// The word-swapped view of a member's data parts.
#include "archive/ace/ace_bit_stream.h"

#include <algorithm>
#include <cstring>

namespace archive::ace {

word_swapped_input::word_swapped_input(std::vector<data_part> parts, bool swapped)
    : parts_(std::move(parts)), swapped_(swapped) {
    for (const data_part& part : parts_) length_ += part.length;
}

bool word_swapped_input::read_stored(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::fill(out.begin(), out.end(), 0);
    std::uint64_t part_start = 0;
    std::size_t done = 0;
    for (const data_part& part : parts_) {
        const std::uint64_t part_end = part_start + part.length;
        const std::uint64_t at = offset + done;
        if (done < out.size() && at < part_end && at >= part_start) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, part_end - at));
            const auto got =
                part.input->read_at(part.offset + (at - part_start), out.subspan(done, count));
            if (!got || *got != count) return false;
            done += count;
        }
        part_start = part_end;
    }
    return true;
}

std::optional<std::size_t> word_swapped_input::read_at(std::uint64_t offset,
                                                       std::span<std::uint8_t> out) const {
    const std::uint64_t end = std::min<std::uint64_t>(size(), offset + out.size());
    if (offset >= end) return 0;
    if (!swapped_) {
        const auto part = out.first(static_cast<std::size_t>(end - offset));
        if (!read_stored(offset, part)) return std::nullopt;
        return part.size();
    }
    const std::uint64_t first_word = offset & ~std::uint64_t{3};
    const std::uint64_t last_word = (end + 3) & ~std::uint64_t{3};
    buffer_.resize(static_cast<std::size_t>(last_word - first_word));
    if (!read_stored(first_word, buffer_)) return std::nullopt;
    for (std::size_t word = 0; word < buffer_.size(); word += 4) {
        std::swap(buffer_[word], buffer_[word + 3]);
        std::swap(buffer_[word + 1], buffer_[word + 2]);
    }
    const std::size_t count = static_cast<std::size_t>(end - offset);
    std::memcpy(out.data(), buffer_.data() + (offset - first_word), count);
    return count;
}

}  // namespace archive::ace
