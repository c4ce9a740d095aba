// What the ZIP directory and local header parsers share: little-endian numbers at an offset,
// and the walk over an extra field's entries { tag:2 size:2 data }.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace archive::zip {

// The little-endian number of width bytes (at most 4) at offset at; the caller checks bounds.
inline std::uint32_t zip_le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
    return value;
}

inline std::uint64_t zip_le64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return zip_le(bytes, at, 4) | (std::uint64_t{zip_le(bytes, at + 4, 4)} << 32);
}

// Calls visit(tag, data) for each whole entry of an extra field, in order, until it returns
// true; an entry that runs past the field's end ends the walk.
template <typename visitor>
void for_each_zip_extra_field(std::span<const std::uint8_t> extra, visitor&& visit) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint32_t tag = zip_le(extra, at, 2);
        const std::size_t size = zip_le(extra, at + 2, 2);
        if (at + 4 + size > extra.size()) return;
        if (visit(tag, extra.subspan(at + 4, size))) return;
        at += 4 + size;
    }
}

}  // namespace archive::zip
