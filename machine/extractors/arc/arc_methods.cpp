// The method table: one decoder per ARC/PAK method number.
#include "machine/extractors/arc/arc_methods.h"

#include "machine/extractors/arc/arc_lzw_dynamic.h"
#include "machine/extractors/arc/arc_lzw_static.h"
#include "machine/extractors/arc/arc_rle90.h"
#include "machine/extractors/arc/arc_squeeze.h"
#include "machine/extractors/arc/pak_crush.h"
#include "machine/extractors/arc/pak_distill.h"

namespace extractors::arc {

std::string method_name(std::uint8_t method) {
    switch (method) {
        case 1:
            return "stored (old header)";
        case 2:
            return "stored";
        case 3:
            return "packed";
        case 4:
            return "squeezed";
        case 5:
            return "crunched (12-bit)";
        case 6:
            return "crunched (12-bit, packed)";
        case 7:
            return "crunched (12-bit, packed, new hash)";
        case 8:
            return "crunched";
        case 9:
            return "squashed";
        case 10:
            return "crushed";
        case 11:
            return "distilled";
        default:
            return "method " + std::to_string(method);
    }
}

bool method_supported(std::uint8_t method) {
    return (method >= 1 && method <= 9) || method == 10 || method == 11;
}

bool method_is_control_entry(std::uint8_t method) {
    return method >= 20 && method <= 39;
}

void decode_member(std::uint8_t method, std::span<const std::uint8_t> input, decoded_output& out) {
    switch (method) {
        case 1:
        case 2:
            out.put(input);
            out.flush();
            return;
        case 3:
            return unpack_rle90(input, out);
        case 4:
            return unsqueeze(input, out);
        case 5:
            return uncrunch_static(input, false, static_lzw_hash::mid_square, out);
        case 6:
            return uncrunch_static(input, true, static_lzw_hash::mid_square, out);
        case 7:
            return uncrunch_static(input, true, static_lzw_hash::multiplicative, out);
        case 8:
            return uncrunch_dynamic(input, out);
        case 9:
            return unsquash(input, out);
        case 10:
            return uncrush(input, out);
        case 11:
            return undistill(input, out);
        default:
            throw decode_failure("unsupported method: " + method_name(method));
    }
}

}  // namespace extractors::arc
