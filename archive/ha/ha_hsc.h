// HA's method 2, HSC: a finite-context model of orders 0 to 4 with escapes to shorter contexts,
// each byte coded arithmetically.
#pragma once

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::ha {

// Decodes one member up to its end symbol.
archive::decoding::decode_result decode_hsc(archive::decoding::byte_source& data,
                                            archive::decoding::bounded_output& out);

}  // namespace archive::ha
