// Building a canonical prefix code from its code lengths.
#include "machine/extractors/zip_legacy/legacy_decoding.h"

namespace extractors::zip_legacy_detail {

canonical_code::build_status canonical_code::build(std::span<const std::uint8_t> lengths) {
    for (auto& count : count_) count = 0;
    for (std::uint8_t length : lengths) {
        if (length > max_length) return build_status::over_full;
        ++count_[length];
    }
    count_[0] = 0;
    std::int64_t left = 1;  // codes still free at the current length
    for (int length = 1; length <= max_length; ++length) {
        left = left * 2 - count_[length];
        if (left < 0) return build_status::over_full;
    }
    std::uint16_t offsets[max_length + 2] = {};
    for (int length = 1; length <= max_length; ++length)
        offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + count_[length]);
    symbols_.assign(offsets[max_length + 1], 0);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0)
            symbols_[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    return left == 0 ? build_status::complete : build_status::incomplete;
}

}  // namespace extractors::zip_legacy_detail
