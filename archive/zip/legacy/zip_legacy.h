// Decoders for the old ZIP methods that libarchive lacks: shrink (1), reduce (2-5),
// implode (6) and deflate64 (9). Each decodes one member's compressed bytes, read through the
// decoding kit, into a bounded output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::zip::legacy {

// The farthest any of these methods reaches back (deflate64's 64 KiB).
inline constexpr std::size_t zip_legacy_history = std::size_t{1} << 16;

// True for the methods decode_zip_legacy handles.
bool zip_legacy_method_supported(int method);
// The method's name as unzip shows it ("Shrunk", "Reduced1".."Reduced4", "Imploded", "Deflate64").
std::string zip_method_name(int method);
// Decodes exactly the declared size of out (made with zip_legacy_history) from compressed.
// general_purpose_flags carries implode's dictionary-size and literal-tree bits. A problem
// names the method ("Imploded: bad literal code").
decoding::decode_result decode_zip_legacy(int method, std::uint16_t general_purpose_flags,
                                          decoding::byte_source& compressed,
                                          decoding::bounded_output& out);
// The same over bytes in memory into a vector (tests, fuzz targets): what was decoded, good or
// not, is in output.
decoding::decode_result decode_zip_legacy(int method, std::uint16_t general_purpose_flags,
                                          std::span<const std::uint8_t> compressed,
                                          std::uint64_t original_size,
                                          std::vector<std::uint8_t>& output);

}  // namespace archive::zip::legacy
