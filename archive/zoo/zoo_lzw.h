// ZOO's method 1: LZW of 9 to 13 bits with a clear and an end code.
#pragma once

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::zoo {

// Decodes the member from compressed into out up to its end code; complete() only when the
// end code came and nothing passed the declared size (whether the size was reached is the
// reader's to judge).
archive::decoding::decode_result decode_lzw(archive::decoding::byte_source& compressed,
                                            archive::decoding::bounded_output& out);

}  // namespace archive::zoo
