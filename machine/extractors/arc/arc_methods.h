// The member methods of ARC and PAK: their names and the decoder for each.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "machine/extractors/arc/arc_decoded_output.h"

namespace extractors::arc {

// "stored", "packed", "squeezed", ... or "method N" for numbers no one defined.
std::string method_name(std::uint8_t method);

// True for the methods decode_member knows (1 to 11).
bool method_supported(std::uint8_t method);

// ARC 6 informational (20-29) and control (30-39) entries: they hold no file.
bool method_is_control_entry(std::uint8_t method);

// Decodes one member's data into `out`; throws decode_failure on bad data.
void decode_member(std::uint8_t method, std::span<const std::uint8_t> input, decoded_output& out);

}  // namespace extractors::arc
