// What the decoder fuzz targets share: the first two input bytes give the declared size, the
// rest is member data; the run aborts if a decoder ever passes the declared size.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "archive/arc/arc_output.h"
#include "archive/arc/pak_distill.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/test_outputs.h"

namespace arc_fuzz {

// decode(member data, decoded_output&) throws on bad data, as every ARC decoder does.
template <class Decoder>
int run_decoder(const std::uint8_t* data, std::size_t size, Decoder decode) {
    using namespace archive;
    if (size < 2) return 0;
    std::uint64_t declared = data[0] | (data[1] << 8);
    decoding::discarding_output output;
    output.open_member("FUZZ", declared);
    decoding::bounded_output out(output, declared, arc::distill_window, decoding::checksum::crc16);
    arc::decoded_output strict(out);
    try {
        decode(std::span<const std::uint8_t>(data + 2, size - 2), strict);
    } catch (const arc::decode_failure&) {
    } catch (const arc::output_refused&) {
    }
    out.finish();
    if (output.overran_declared_size) std::abort();
    return 0;
}

// A decoder of a byte source, for run_decoder.
template <class Decoder>
auto over_bytes(Decoder decode) {
    return [decode](std::span<const std::uint8_t> input, archive::arc::decoded_output& out) {
        archive::decoding::byte_source source(input);
        decode(source, out);
    };
}

}  // namespace arc_fuzz
