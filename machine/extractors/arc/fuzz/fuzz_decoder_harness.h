// What the decoder fuzz targets share: the first two input bytes give the declared size, the
// rest is member data; the output aborts if a decoder ever passes the declared size.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "machine/extractors/arc/arc_decoded_output.h"

namespace arc_fuzz {

template <class Decoder>
int run_decoder(const std::uint8_t* data, std::size_t size, Decoder decode) {
    if (size < 2) return 0;
    std::uint64_t declared = data[0] | (data[1] << 8);
    std::uint64_t written = 0;
    extractors::arc::decoded_output out(declared, [&](std::span<const std::uint8_t> bytes) {
        written += bytes.size();
        if (written > declared) std::abort();
        return true;
    });
    try {
        decode(std::span<const std::uint8_t>(data + 2, size - 2), out);
    } catch (const extractors::arc::decode_failure&) {
    }
    return 0;
}

}  // namespace arc_fuzz
