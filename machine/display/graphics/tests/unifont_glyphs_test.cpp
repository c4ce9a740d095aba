// Reading the unifont .hex form and the glyphs handed out for code page 437 and wide text.
#include "machine/display/graphics/unifont_glyphs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

TEST(unifont_glyphs, reads_narrow_and_wide_lines_and_skips_malformed_ones) {
    std::istringstream hex(
        "00DF:000000003844444858444242524C0000\n"
        "4E2D:01000100010001003FF8210821082108210821083FF821080100010001000100\n"
        "263A:00000000007E81A58181BD9981817E00\r\n"
        "0041:0000000018242442427E424242420000XX\n"  // wrong length
        "ZZZZ:00000000000000000000000000000000\n"
        "no colon here\n");
    const machine::unifont_glyphs font(hex);
    EXPECT_EQ(font.glyph_count(), 3U);

    const auto sharp_s = font.cp437_glyph(0xE1);  // code page 437's beta / sharp s
    EXPECT_EQ(sharp_s[4], 0x38);
    EXPECT_EQ(sharp_s[13], 0x4C);
    const auto smiley = font.cp437_glyph(0x01);
    EXPECT_EQ(smiley[5], 0x7E);

    EXPECT_EQ(font.cp437_glyph(0x00), machine::narrow_glyph{});
    EXPECT_EQ(font.cp437_glyph(' '), machine::narrow_glyph{});
    const auto missing = font.cp437_glyph('A');  // malformed line skipped: an empty box
    EXPECT_EQ(missing[2], 0x7E);
    EXPECT_EQ(missing[5], 0x42);

    const auto middle = font.glyph_16x16(0x4E2D);
    EXPECT_EQ(middle[8], 0x3F);
    EXPECT_EQ(middle[9], 0xF8);
    const auto narrow_in_wide = font.glyph_16x16(0x00DF);
    EXPECT_EQ(narrow_in_wide[8], 0x38);
    EXPECT_EQ(narrow_in_wide[9], 0x00);
}

TEST(unifont_glyphs, the_installed_font_has_every_code_page_437_glyph) {
    if (!std::filesystem::exists(machine::unifont_path)) {
        GTEST_SKIP() << machine::unifont_path << " is missing (Debian package unifont)";
    }
    const auto& font = machine::unifont_glyphs::installed();
    EXPECT_GT(font.glyph_count(), 50000U);
    const auto box = machine::unifont_glyphs().cp437_glyph('A');
    for (int code = 1; code < 256; ++code) {
        if (code == ' ' || code == 0xFF) continue;  // the blanks
        EXPECT_NE(font.cp437_glyph(static_cast<std::uint8_t>(code)), box) << code;
    }
}
