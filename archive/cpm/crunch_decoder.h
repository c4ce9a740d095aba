// The LZW of crunched files ("?Z?", 76 FE): version 1's 12-bit codes over a hashed table, and
// version 2's codes of 9 to 12 bits with its reset, filler and reassigned entries; both under
// Crunch's own 0x90 packing. Bad data is thrown as arc::decode_failure.
#pragma once

#include "archive/arc/arc_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::cpm {

// Decodes the codes up to the end code; the bits after it (the byte sum) are left unread, and
// the byte-aligned offset of what follows the codes in the input's range is returned.
std::uint64_t uncrunch(archive::decoding::byte_source& input, bool version_1,
                       archive::arc::decoded_output& out);

}  // namespace archive::cpm
