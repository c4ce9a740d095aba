// The member methods of ARC and PAK: their names and the decoder for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::arc {

// "stored", "packed", "squeezed", ... or "method N" for numbers no one defined.
std::string method_name(std::uint8_t method);

// True for the methods decode_member knows (1 to 11).
bool method_supported(std::uint8_t method);

// ARC 6 informational (20-29) and control (30-39) entries: they hold no file.
bool method_is_control_entry(std::uint8_t method);

// How far back the method's copies reach: the history its bounded output needs.
std::size_t method_history(std::uint8_t method);

// Decodes one member's data into out (made with method_history), to its declared size and no
// further: bytes past it are damage.
decoding::decode_result decode_member(std::uint8_t method, decoding::byte_source& input,
                                      decoding::bounded_output& out);

}  // namespace archive::arc
