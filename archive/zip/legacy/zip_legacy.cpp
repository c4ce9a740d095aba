// The old ZIP methods: which are handled, their names, and the dispatch to each decoder.
#include "archive/zip/legacy/zip_legacy.h"

#include "archive/decoding/test_outputs.h"
#include "archive/zip/legacy/legacy_decoding.h"

namespace archive::zip::legacy {

bool zip_legacy_method_supported(int method) {
    return method == 1 || (method >= 2 && method <= 5) || method == 6 || method == 9;
}

std::string zip_method_name(int method) {
    switch (method) {
        case 1:
            return "Shrunk";
        case 2:
            return "Reduced1";
        case 3:
            return "Reduced2";
        case 4:
            return "Reduced3";
        case 5:
            return "Reduced4";
        case 6:
            return "Imploded";
        case 9:
            return "Deflate64";
        default:
            return "method " + std::to_string(method);
    }
}

decoding::decode_result decode_zip_legacy(int method, std::uint16_t general_purpose_flags,
                                          decoding::byte_source& compressed,
                                          decoding::bounded_output& out) {
    decoding::decode_result result;
    switch (method) {
        case 1:
            result = unshrink(compressed, out);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            result = unreduce(method - 1, compressed, out);
            break;
        case 6:
            result = explode(general_purpose_flags, compressed, out);
            break;
        case 9:
            result = inflate64(compressed, out);
            break;
        default:
            return decoding::damaged(zip_method_name(method) + " is not supported");
    }
    if (result.ok()) result = out.finish();
    if (out.refused()) return decoding::refused();
    if (result.ok() && out.produced() != out.declared_size())
        return decoding::damaged(zip_method_name(method) + ": data ends before the declared size");
    if (!result.ok() && !result.is(decoding::problem_kind::refused))
        result =
            decoding::problem{result.kind(), zip_method_name(method) + ": " + result.message()};
    return result;
}

decoding::decode_result decode_zip_legacy(int method, std::uint16_t general_purpose_flags,
                                          std::span<const std::uint8_t> compressed,
                                          std::uint64_t original_size,
                                          std::vector<std::uint8_t>& output) {
    const auto member = decoding::decode_in_memory(
        [&](decoding::byte_source& source, decoding::bounded_output& out) {
            return decode_zip_legacy(method, general_purpose_flags, source, out);
        },
        compressed, original_size, zip_legacy_history);
    output.assign(member.bytes.begin(), member.bytes.end());
    return member.result;
}

}  // namespace archive::zip::legacy
