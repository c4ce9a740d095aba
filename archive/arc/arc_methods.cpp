// The method table: one decoder per ARC/PAK method number.
#include "archive/arc/arc_methods.h"

#include "archive/arc/arc_lzw_dynamic.h"
#include "archive/arc/arc_lzw_static.h"
#include "archive/arc/arc_output.h"
#include "archive/arc/arc_rle90.h"
#include "archive/arc/arc_squeeze.h"
#include "archive/arc/pak_crush.h"
#include "archive/arc/pak_distill.h"

namespace archive::arc {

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

std::size_t method_history(std::uint8_t method) {
    return method == 11 ? distill_window : 0;
}

decoding::decode_result decode_member(std::uint8_t method, decoding::byte_source& input,
                                      decoding::bounded_output& out) {
    decoded_output strict(out);
    try {
        switch (method) {
            case 1:
            case 2:
                for (auto piece = input.next(); !piece.empty(); piece = input.next())
                    strict.put(piece);
                break;
            case 3:
                unpack_rle90(input, strict);
                break;
            case 4:
                unsqueeze(input, strict);
                break;
            case 5:
                uncrunch_static(input, false, static_lzw_hash::mid_square, strict);
                break;
            case 6:
                uncrunch_static(input, true, static_lzw_hash::mid_square, strict);
                break;
            case 7:
                uncrunch_static(input, true, static_lzw_hash::multiplicative, strict);
                break;
            case 8:
                uncrunch_dynamic(input, strict);
                break;
            case 9:
                unsquash(input, strict);
                break;
            case 10:
                uncrush(input, strict);
                break;
            case 11:
                undistill(input, strict);
                break;
            default:
                return decoding::damaged("unsupported method: " + method_name(method));
        }
    } catch (const decode_failure& failure) {
        if (out.refused()) return decoding::refused();
        return decoding::damaged(failure.what());
    } catch (const output_refused&) {
        return decoding::refused();
    }
    return out.finish();
}

}  // namespace archive::arc
