// Names in code page 437 <-> UTF-8 over the DOS character table; the lower half is ASCII.
#include "archive/cp437.h"

#include <cstdint>

#include "archive/code_page_437.h"

namespace archive {
namespace {

// Decodes one UTF-8 character at text[i]; returns its length, 0 when malformed.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& c) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F;
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F;
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07;
        length = 4;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string utf8_from_cp437(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char ch : cp437) {
        const auto byte = static_cast<std::uint8_t>(ch);
        archive::append_utf8(out,
                             byte < 0x80 ? char32_t{byte} : archive::code_point_of_cp437(byte));
    }
    return out;
}

std::string cp437_from_utf8(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(utf8, i, c);
        if (length == 0) {
            out += '?';
            ++i;
            continue;
        }
        i += length;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const auto code = archive::cp437_of_code_point(c);
        out += code ? static_cast<char>(*code) : '?';
    }
    return out;
}

bool looks_like_utf8(std::string_view text) {
    bool non_ascii = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(text, i, c);
        if (length == 0) return false;
        non_ascii = non_ascii || length > 1;
        i += length;
    }
    return non_ascii;
}

std::string dos_display_name(std::string_view name, name_encoding encoding) {
    std::string shown = encoding == name_encoding::utf8 ? cp437_from_utf8(name) : std::string(name);
    for (char& ch : shown) {
        if (ch == '/') ch = '\\';
        if (static_cast<unsigned char>(ch) < 0x20) ch = '?';
    }
    return shown;
}

}  // namespace archive
