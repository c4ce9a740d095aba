// Old ZIP methods (not yet written): every method is reported as not supported.
#include "zip_legacy.h"

namespace extractors {

bool zip_legacy_method_supported(int) { return false; }

std::string zip_method_name(int method) {
    switch (method) {
        case 1: return "Shrunk";
        case 2: return "Reduced1";
        case 3: return "Reduced2";
        case 4: return "Reduced3";
        case 5: return "Reduced4";
        case 6: return "Imploded";
        case 9: return "Deflate64";
        default: return "method " + std::to_string(method);
    }
}

zip_legacy_result decode_zip_legacy(int method, std::uint16_t, std::span<const std::uint8_t>,
                                    std::uint64_t, std::vector<std::uint8_t>&) {
    return {false, zip_method_name(method) + " is not supported"};
}

}  // namespace extractors
