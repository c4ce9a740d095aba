// The old ZIP methods: which are handled, their names, and the dispatch to each decoder.
#include "machine/extractors/zip_legacy/zip_legacy.h"

#include "machine/extractors/zip_legacy/legacy_decoding.h"

namespace extractors {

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

zip_legacy_result decode_zip_legacy(int method, std::uint16_t general_purpose_flags,
                                    std::span<const std::uint8_t> compressed,
                                    std::uint64_t original_size,
                                    std::vector<std::uint8_t>& output) {
    using namespace zip_legacy_detail;
    bounded_output bounded(output, original_size);
    zip_legacy_result result;
    switch (method) {
        case 1:
            result = unshrink(compressed, bounded);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            result = unreduce(method - 1, compressed, bounded);
            break;
        case 6:
            result = explode(general_purpose_flags, compressed, bounded);
            break;
        case 9:
            result = inflate64(compressed, bounded);
            break;
        default:
            return {false, zip_method_name(method) + " is not supported"};
    }
    if (result.ok && output.size() != original_size)
        return {false, "data ends before the declared size"};
    if (!result.ok) result.problem = zip_method_name(method) + ": " + result.problem;
    return result;
}

}  // namespace extractors
