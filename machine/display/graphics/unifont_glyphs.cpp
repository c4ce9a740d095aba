// Reading GNU Unifont's .hex form and handing out glyphs.
//
// Grammar of the file, one glyph per line:
//   line       = code-point ":" bitmap LF
//   code-point = 4 to 6 hex digits
//   bitmap     = 32 hex digits (8x16, one byte per row) | 64 hex digits (16x16, two per row)
#include "machine/display/graphics/unifont_glyphs.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "archive/code_page_437.h"

namespace machine {
namespace {

int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

constexpr narrow_glyph empty_narrow_box = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                           0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};

}  // namespace

unifont_glyphs::unifont_glyphs(std::istream& hex) : bits_(0x10000), widths_(0x10000) {
    std::string line;
    while (std::getline(hex, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || colon > 6) continue;
        unsigned long code_point = 0;
        bool good = true;
        for (std::size_t i = 0; i < colon; ++i) {
            const int digit = hex_value(line[i]);
            good = good && digit >= 0;
            code_point = code_point * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
        }
        std::string_view bitmap(line);
        bitmap.remove_prefix(colon + 1);
        while (!bitmap.empty() && (bitmap.back() == '\r' || bitmap.back() == ' ')) {
            bitmap.remove_suffix(1);
        }
        if (!good || code_point >= 0x10000 || (bitmap.size() != 32 && bitmap.size() != 64)) {
            continue;
        }
        wide_glyph glyph{};
        for (std::size_t i = 0; i < bitmap.size() / 2; ++i) {
            const int high = hex_value(bitmap[2 * i]);
            const int low = hex_value(bitmap[2 * i + 1]);
            good = good && high >= 0 && low >= 0;
            glyph[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        if (!good) continue;
        if (widths_[code_point] == 0) ++count_;
        bits_[code_point] = glyph;
        widths_[code_point] = bitmap.size() == 32 ? 1 : 2;
    }
}

const unifont_glyphs& unifont_glyphs::installed() {
    static const unifont_glyphs font = [] {
        std::ifstream file(unifont_path);
        if (!file) {
            std::cerr << "glyphs: cannot read " << unifont_path
                      << " (install Debian's unifont package); text shows as boxes\n";
            return unifont_glyphs();
        }
        return unifont_glyphs(file);
    }();
    return font;
}

narrow_glyph unifont_glyphs::cp437_glyph(std::uint8_t code) const {
    const char32_t code_point = archive::code_point_of_cp437(code);
    if (code_point == 0x20 || code_point == 0xA0) return narrow_glyph{};
    narrow_glyph glyph{};
    if (code_point < widths_.size() && widths_[code_point] == 1) {
        std::copy_n(bits_[code_point].begin(), 16, glyph.begin());
        return glyph;
    }
    if (code_point < widths_.size() && widths_[code_point] == 2) {
        // A wide glyph in a narrow cell: its left half.
        for (int row = 0; row < 16; ++row) glyph[row] = bits_[code_point][2 * row];
        return glyph;
    }
    return empty_narrow_box;
}

wide_glyph unifont_glyphs::glyph_16x16(char32_t code_point) const {
    wide_glyph glyph{};
    if (code_point < widths_.size() && widths_[code_point] == 2) return bits_[code_point];
    if (code_point < widths_.size() && widths_[code_point] == 1) {
        for (int row = 0; row < 16; ++row) glyph[2 * row] = bits_[code_point][row];
        return glyph;
    }
    for (int row = 2; row < 14; ++row) {
        glyph[2 * row] = row == 2 || row == 13 ? 0x7F : 0x40;
        glyph[2 * row + 1] = row == 2 || row == 13 ? 0xFE : 0x02;
    }
    return glyph;
}

}  // namespace machine
