// How a member's decoder ends: it produced the member (complete), found its data damaged (the
// problem in a few words, for the report line), or stopped because the output refused more
// bytes (the output has already said why): the kit's result<void>.
#pragma once

#include "archive/decoding/result.h"

namespace archive::decoding {

using decode_result = result<void>;

inline decode_result complete() {
    return {};
}

}  // namespace archive::decoding
