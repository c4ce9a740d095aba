// A member's name as the archive's header holds it, turned into the form the output takes:
// code page 437 bytes (names made on DOS, OS/2 and Windows) or UTF-8 (the Unicode name RAR
// 3 and later add, and names made on Unix that are valid UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace archive::rar {

struct member_name {
    std::string text;
    bool utf8 = false;
};

// name holds the header's name bytes; unicode is the header's flag 0x200.
member_name decode_member_name(std::string_view name, bool unicode, std::uint8_t host_os);

// The Unicode name RAR keeps after the NUL of the plain name, as UTF-8; empty when the
// encoded part is unusable.
std::string decode_packed_unicode_name(std::string_view plain, std::string_view packed);

// True when text is well-formed UTF-8 (plain ASCII included).
bool is_valid_utf8(std::string_view text);

}  // namespace archive::rar
