// KWAJ's method 4, MSZIP: deflate in blocks of 32 KiB that share one history.
#pragma once

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::ms_compress {

// Decodes from compressed into out (no history of its own is needed) up to the end block;
// complete() only when that came and nothing passed the declared size.
archive::decoding::decode_result decode_mszip(archive::decoding::byte_source& compressed,
                                              archive::decoding::bounded_output& out);

}  // namespace archive::ms_compress
