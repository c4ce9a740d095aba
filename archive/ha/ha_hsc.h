// HA's method 2, HSC: a finite-context model of orders 0 to 4 with escapes to shorter contexts,
// each byte coded arithmetically.
#pragma once

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::ha {

// Decodes one member up to its end symbol.
extractors::decoding::decode_result decode_hsc(extractors::decoding::byte_source& data,
                                               extractors::decoding::bounded_output& out);

}  // namespace archive::ha
