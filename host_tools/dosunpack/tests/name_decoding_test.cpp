// Names of other code pages than 437, and the page --codepage auto picks for an archive's names.
#include "host_tools/dosunpack/name_decoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using dosunpack::decoded_name;
using dosunpack::picked_code_page;

TEST(dosunpack_code_pages, names_decode_in_the_page_told) {
    const struct {
        std::string raw;
        const char* page;
        std::optional<std::string> name;
    } cases[] = {
        {"README.TXT", "866", "README.TXT"},
        {"\x8F\x90\x88\x82\x85\x92", "866", "ПРИВЕТ"},
        {"\x8F\x90\x88\x82\x85\x92", "437", "ÅÉêéàÆ"},
        {"\x83\x65\x83\x58\x83\x67", "932", "テスト"},
        {"\xB1\xB2", "932", "ｱｲ"},
        {"\x83", "932", std::nullopt},  // a double-byte character cut short
        {"\x9A\x8E", "850", "ÜÄ"},
        {"\xA5\xE6", "852", "ąŠ"},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded_name(c.raw, c.page), c.name) << c.page;
}

TEST(dosunpack_code_pages, auto_picks_the_page_of_the_most_letters_without_box_drawing) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const struct {
        std::vector<std::string> names;
        const char* picked;
    } cases[] = {
        {{"README.TXT", "GAME.EXE"}, "437"},  // a tie: 437
        {{}, "437"},
        // Cyrillic lower case: box drawing in 437 and 850, letters in 866.
        {{"\xAF\xE0\xA8\xA2\xA5\xE2.TXT"}, "866"},
        // Shift-JIS kana and kanji: box drawing in the single-byte pages.
        {{"\x93\xFA\x96\x7B\x8C\xEA.TXT", "\xB1\xB2\xB3.TXT"}, "932"},
        // A name 932 cannot read (a lead byte cut short) and accented Latin letters.
        {{"CAF\x82.TXT", "\x83"}, "437"},
        // Letters in 850 where 437 has box drawing.
        {{"\xB5\xB6\xB7.TXT"}, "850"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picked_code_page(c.names), c.picked)
            << (c.names.empty() ? "no names" : c.names[0]);
    }
}
