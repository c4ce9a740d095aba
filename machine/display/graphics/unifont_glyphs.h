// Glyphs from GNU Unifont's .hex form (Debian's unifont package, read at run time): 8x16 for
// code page 437 characters and 16x16 for wide characters by Unicode code point.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace machine {

inline constexpr const char* unifont_path = "/usr/share/unifont/unifont.hex";

using narrow_glyph = std::array<std::uint8_t, 16>;  // 16 rows of one byte, bit 7 leftmost
using wide_glyph = std::array<std::uint8_t, 32>;    // 16 rows of two bytes

class unifont_glyphs {
  public:
    // The font of the unifont package, read once on first use. When the file cannot be read,
    // every glyph but the blank ones is an empty box, and one line on standard error says why.
    static const unifont_glyphs& installed();

    // Lines "XXXX:hex" of the basic multilingual plane; malformed lines are skipped.
    explicit unifont_glyphs(std::istream& hex);
    unifont_glyphs() = default;

    narrow_glyph cp437_glyph(std::uint8_t code) const;
    // A narrow glyph comes back in the left half; a missing one as an empty box.
    wide_glyph glyph_16x16(char32_t code_point) const;
    std::size_t glyph_count() const { return count_; }

  private:
    // bits_[c] holds 16 bytes (narrow) or 32 bytes (wide); widths_[c] is 0 (none), 1 or 2.
    std::vector<wide_glyph> bits_;
    std::vector<std::uint8_t> widths_;
    std::size_t count_ = 0;
};

}  // namespace machine
