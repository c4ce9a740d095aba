// The fuzz input of an old-ZIP-method target: a 32-bit little-endian original size (at most
// 1 MiB is used), 16 bits of general-purpose flags, then the compressed bytes. Every decode must
// end cleanly and stay within the size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/zip/legacy/zip_legacy.h"

inline int fuzz_zip_legacy_method(int method, const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const std::uint64_t original_size =
        (data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24) & 0xFFFFF;
    const auto flags = static_cast<std::uint16_t>(data[4] | data[5] << 8);
    if (method == 2) method += flags & 3;  // the four reduce factors
    std::vector<std::uint8_t> output;
    const auto result = archive::zip::legacy::decode_zip_legacy(
        method, flags, std::span<const std::uint8_t>(data + 6, size - 6), original_size, output);
    if (output.size() > original_size) __builtin_trap();
    if (result.ok() && output.size() != original_size) __builtin_trap();
    return 0;
}
