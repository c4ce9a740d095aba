// KWAJ's method 3: LZ77 over five static prefix codes ("LZ+Huffman").
#pragma once

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::ms_compress {

inline constexpr std::size_t kwaj_lzh_window = 4096;

// Decodes from compressed into out (made with a history of kwaj_lzh_window) until the data
// ends (a code cut off by the end is no code) or the declared size is reached.
archive::decoding::decode_result decode_kwaj_lzh(archive::decoding::byte_source& compressed,
                                                 archive::decoding::bounded_output& out);

}  // namespace archive::ms_compress
