// HA's method 1, ASC: LZ77 over a 31,200-byte window, its literals, match lengths and distances
// coded arithmetically under adaptive models.
#pragma once

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::ha {

// The farthest back an ASC match reaches.
inline constexpr std::size_t asc_window = 31200;

// Decodes one member up to its end symbol; the output's history must hold asc_window bytes.
archive::decoding::decode_result decode_asc(archive::decoding::byte_source& data,
                                            archive::decoding::bounded_output& out);

}  // namespace archive::ha
