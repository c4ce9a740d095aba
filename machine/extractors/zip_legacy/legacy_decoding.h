// What the old ZIP decoders share: the kit's bit reader taking bits least significant first, as
// ZIP packs them, its bounded output, and the canonical prefix code of implode and deflate64.
// Each decoder stops at the declared size; the dispatch then hands the rest on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/extractors/decoding/bit_reader.h"
#include "machine/extractors/zip_legacy/zip_legacy.h"

namespace extractors::zip_legacy_detail {

using decoding::bounded_output;
using decoding::decode_result;
using decoding::lsb_bit_reader;

inline decode_result failure(std::string problem) {
    return decoding::damaged(std::move(problem));
}
inline decode_result decoded() {
    return decoding::complete();
}

// A canonical prefix code (shorter codes first, equal lengths in symbol order), decoded one bit
// at a time, most significant code bit first. Incomplete codes are allowed; a bit pattern no
// symbol has decodes as -1.
class canonical_code {
  public:
    static constexpr int max_length = 16;
    enum class build_status { complete, incomplete, over_full };

    build_status build(std::span<const std::uint8_t> lengths);
    // inverted: the stored bits are the complement of the code (implode's trees).
    int decode(lsb_bit_reader& bits, bool inverted = false) const {
        std::uint32_t code = 0;
        std::uint32_t first = 0;
        std::uint32_t index = 0;
        for (int length = 1; length <= max_length; ++length) {
            code |= bits.read(1) ^ (inverted ? 1u : 0u);
            const std::uint32_t count = count_[length];
            if (code - first < count) return symbols_[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

  private:
    std::uint16_t count_[max_length + 1] = {};
    std::vector<std::uint16_t> symbols_;
};

decode_result unshrink(decoding::byte_source& compressed, bounded_output& output);
decode_result unreduce(int factor, decoding::byte_source& compressed, bounded_output& output);
decode_result explode(std::uint16_t flags, decoding::byte_source& compressed,
                      bounded_output& output);
decode_result inflate64(decoding::byte_source& compressed, bounded_output& output);

}  // namespace extractors::zip_legacy_detail
