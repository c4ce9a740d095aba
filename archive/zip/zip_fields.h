// What the ZIP directory and local header parsers share: little-endian numbers at an offset,
// and the walk over an extra field's entries { tag:2 size:2 data }.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/decoding/le_cursor.h"

namespace archive::zip {

// The little-endian number of width bytes (at most 4) at offset at, read through the kit's
// cursor: 0 past the end of bytes (the caller checks bounds).
inline std::uint32_t zip_le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
    return static_cast<std::uint32_t>(
        decoding::le_cursor(bytes).number_at(at, static_cast<unsigned>(width)));
}

inline std::uint64_t zip_le64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return decoding::le_cursor(bytes).u64_at(at);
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
