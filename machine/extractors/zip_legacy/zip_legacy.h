// Decoders for the old ZIP methods that libarchive lacks: shrink (1), reduce (2-5),
// implode (6) and deflate64 (9). Each decodes one member's compressed bytes in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace extractors {

struct zip_legacy_result {
    bool ok = false;
    std::string problem;  // why decoding stopped, when not ok
};

// True for the methods decode_zip_legacy handles.
bool zip_legacy_method_supported(int method);
// The method's name as unzip shows it ("Shrunk", "Reduced1".."Reduced4", "Imploded", "Deflate64").
std::string zip_method_name(int method);
// Decodes exactly original_size bytes into output. general_purpose_flags carries implode's
// dictionary-size and literal-tree bits.
zip_legacy_result decode_zip_legacy(int method, std::uint16_t general_purpose_flags,
                                    std::span<const std::uint8_t> compressed,
                                    std::uint64_t original_size, std::vector<std::uint8_t>& output);

}  // namespace extractors
