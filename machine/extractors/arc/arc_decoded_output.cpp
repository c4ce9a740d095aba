// The decoded-byte buffer: CRC, declared-size bound and hand-over to the member's writer.
#include "machine/extractors/arc/arc_decoded_output.h"

#include <algorithm>
#include <cstring>

#include "machine/extractors/crc.h"

namespace extractors::arc {

namespace {
constexpr std::size_t buffer_size = 1 << 16;
}

decoded_output::decoded_output(std::uint64_t declared_size, consumer take)
    : declared_size_(declared_size),
      remaining_(declared_size),
      take_(std::move(take)),
      buffer_(buffer_size) {}

void decoded_output::put(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > remaining_) throw decode_failure("more data than the header declares");
    remaining_ -= bytes.size();
    while (!bytes.empty()) {
        if (fill_ == buffer_.size()) flush();
        std::size_t part = std::min(bytes.size(), buffer_.size() - fill_);
        std::memcpy(buffer_.data() + fill_, bytes.data(), part);
        fill_ += part;
        bytes = bytes.subspan(part);
    }
}

void decoded_output::flush() {
    if (fill_ == 0) return;
    std::span<const std::uint8_t> full(buffer_.data(), fill_);
    crc_ = extractors::crc16_update(crc_, full);
    fill_ = 0;
    if (!take_(full)) throw output_refused();
}

}  // namespace extractors::arc
