// Member names of RAR 1.5-4.x archives.
//
// A header with flag 0x200 holds either a name in UTF-8 alone, or a plain name, NUL, and the
// Unicode name packed against the plain one:
//   packed   := high_byte:1 ( flags:1 op op op op )*     (four 2-bit ops per flags byte,
//                                                          most significant pair first)
//   op 0     := low:1                 character low
//   op 1     := low:1                 character high_byte * 256 + low
//   op 2     := low:1 high:1          character high * 256 + low
//   op 3     := count:1 [correction:1 when count & 0x80]
//               (count & 0x7F) + 2 characters taken from the plain name at the same
//               position, each plus correction (mod 256) with high_byte above it when
//               count & 0x80
// The packed part may end in the middle of a flags byte.
#include "archive/rar/rar_names.h"

namespace archive::rar {
namespace {

void append_utf8(std::string& out, std::uint32_t code) {
    if (code == 0) return;
    if (code >= 0xD800 && code <= 0xDFFF) code = '?';  // a lone surrogate half
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = text[at];
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - at < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = text[at + i];
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        static constexpr std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

std::string decode_packed_unicode_name(std::string_view plain, std::string_view packed) {
    std::string out;
    if (packed.empty()) return out;
    std::size_t at = 0;
    const auto byte = [&](bool& ok) -> std::uint32_t {
        if (at >= packed.size()) {
            ok = false;
            return 0;
        }
        return static_cast<unsigned char>(packed[at++]);
    };
    bool ok = true;
    const std::uint32_t high_byte = byte(ok) << 8;
    std::size_t produced = 0;  // characters so far: the position in the plain name
    std::uint32_t flags = 0;
    int flag_bits = 0;
    // Every op takes at least one byte, so the loop ends; the name is bounded by the header.
    while (ok && at < packed.size()) {
        if (flag_bits == 0) {
            flags = byte(ok);
            flag_bits = 8;
            if (!ok || at >= packed.size()) break;
        }
        flag_bits -= 2;
        switch ((flags >> flag_bits) & 3) {
            case 0: {
                const std::uint32_t low = byte(ok);
                if (ok) append_utf8(out, low), ++produced;
                break;
            }
            case 1: {
                const std::uint32_t low = byte(ok);
                if (ok) append_utf8(out, high_byte + low), ++produced;
                break;
            }
            case 2: {
                const std::uint32_t low = byte(ok);
                const std::uint32_t high = byte(ok);
                if (ok) append_utf8(out, high << 8 | low), ++produced;
                break;
            }
            default: {
                const std::uint32_t count = byte(ok);
                if (!ok) break;
                std::uint32_t correction = 0;
                if (count & 0x80) correction = byte(ok);
                if (!ok) break;
                for (std::uint32_t i = 0; i < (count & 0x7F) + 2 && produced < plain.size(); ++i) {
                    const std::uint32_t from = static_cast<unsigned char>(plain[produced]);
                    append_utf8(out,
                                count & 0x80 ? high_byte + ((from + correction) & 0xFF) : from);
                    ++produced;
                }
                break;
            }
        }
    }
    return out;
}

member_name decode_member_name(std::string_view name, bool unicode, std::uint8_t host_os) {
    if (unicode) {
        const auto nul = name.find('\0');
        if (nul == std::string_view::npos) {
            if (is_valid_utf8(name)) return {std::string(name), true};
        } else {
            const auto plain = name.substr(0, nul);
            std::string decoded = decode_packed_unicode_name(plain, name.substr(nul + 1));
            if (!decoded.empty()) return {decoded, true};
            name = plain;
        }
    } else if (const auto nul = name.find('\0'); nul != std::string_view::npos) {
        name = name.substr(0, nul);
    }
    // Names made on Unix are the maker's bytes, nowadays UTF-8.
    if (host_os == 3 && is_valid_utf8(name)) return {std::string(name), true};
    return {std::string(name), false};
}

}  // namespace archive::rar
