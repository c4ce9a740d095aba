// What the old ZIP decoders share: the kit's bit reader taking bits least significant first, as
// ZIP packs them, its bounded output, and the kit's prefix code as implode and deflate64 use it.
// Each decoder stops at the declared size; the dispatch then hands the rest on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/decoding/bit_reader.h"
#include "archive/decoding/prefix_code.h"
#include "archive/zip/legacy/zip_legacy.h"

namespace archive::zip::legacy {

using decoding::bounded_output;
using decoding::decode_result;
using decoding::lsb_bit_reader;

inline decode_result failure(std::string problem) {
    return decoding::damaged(std::move(problem));
}
inline decode_result decoded() {
    return decoding::complete();
}

// The canonical prefix code of implode and deflate64: the kit's, read least significant bit
// first, lengths up to 16 bits, a 10-bit lookup. Implode's trees are stored complemented and
// must be complete; deflate64 takes incomplete codes (a pattern no symbol has decodes as -1).
using canonical_code = decoding::prefix_code<decoding::bit_order::lsb_first, 10>;
using decoding::code_shape;
using decoding::decodes;

decode_result unshrink(decoding::byte_source& compressed, bounded_output& output);
decode_result unreduce(int factor, decoding::byte_source& compressed, bounded_output& output);
decode_result explode(std::uint16_t flags, decoding::byte_source& compressed,
                      bounded_output& output);
decode_result inflate64(decoding::byte_source& compressed, bounded_output& output);

}  // namespace archive::zip::legacy
