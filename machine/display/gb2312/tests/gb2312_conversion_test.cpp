// GB2312 <-> UTF-8 conversion: round trips, characters GB2312 cannot hold, broken byte sequences,
// and the code points of single byte pairs at the edges of the GB2312 table.
#include "machine/display/gb2312/gb2312_conversion.h"

#include <gtest/gtest.h>

using machine::code_point_of_gb2312_pair;
using machine::gb2312_from_utf8;
using machine::utf8_from_gb2312;

TEST(gb2312_conversion, converts_both_ways) {
    struct case_row {
        const char* gb2312;
        const char* utf8;
    };
    for (const auto& row : {
             case_row{"", ""},
             {"title 7", "title 7"},
             {"\xCF\xD4\xCA\xBE\xBA\xBA\xD7\xD6", "显示汉字"},
             {"\xC9\xAB\xB2\xCA", "色彩"},
             {"A\xB0\xA1,\"\xA3\xA1", "A啊,\"！"},  // ASCII mixed with pairs, full-width "!"
             {"\xA1\xA1\xF7\xFE", "\u3000齄"},      // first and last assigned pairs
         }) {
        const auto to_utf8 = utf8_from_gb2312(row.gb2312);
        EXPECT_TRUE(to_utf8.complete) << row.utf8;
        EXPECT_EQ(to_utf8.text, row.utf8);
        const auto to_gb2312 = gb2312_from_utf8(row.utf8);
        EXPECT_TRUE(to_gb2312.complete) << row.utf8;
        EXPECT_EQ(to_gb2312.text, row.gb2312);
    }
}

TEST(gb2312_conversion, reports_what_it_cannot_convert_with_the_text_before_it) {
    struct case_row {
        bool from_utf8;
        std::string input;
        std::string converted_before;
        std::size_t failed_at;
    };
    for (const auto& row : {
             case_row{true, "ab€c", "ab", 2},                        // euro sign: not in GB2312
             {true, "\xE6\xB1\x89\xF0\x9F\x98\x80", "\xBA\xBA", 3},  // emoji after a character
             {true, "x\xFF", "x", 1},                                // not UTF-8
             {true, "x\xE6\xB1", "x", 1},                            // UTF-8 cut off at the end
             {true, "\xE9\xBE\x8D", "", 0},     // traditional form not in GB2312
             {false, "a\xA2\xA1", "a", 1},      // pair GB2312 leaves unassigned
             {false, "\x80z", "", 0},           // byte GB2312 never uses
             {false, "\xB0\xA1\xB0", "啊", 2},  // lone first byte at the end
             {false, "\xB0\x41", "", 0},        // second byte below 0xA1
         }) {
        const auto result =
            row.from_utf8 ? gb2312_from_utf8(row.input) : utf8_from_gb2312(row.input);
        EXPECT_FALSE(result.complete) << row.input;
        EXPECT_EQ(result.text, row.converted_before) << row.input;
        EXPECT_EQ(result.failed_at, row.failed_at) << row.input;
    }
}

TEST(gb2312_conversion, code_point_of_a_byte_pair) {
    struct case_row {
        unsigned char first;
        unsigned char second;
        std::optional<char32_t> code_point;
    };
    for (const auto& row : {
             case_row{0xCF, 0xD4, U'显'},
             {0xB0, 0xA1, U'啊'},
             {0xA1, 0xA1, U'\u3000'},  // ideographic space
             {0xA3, 0xC1, U'Ａ'},      // full-width letter
             {0xF7, 0xFE, U'齄'},
             {0xA2, 0xA1, std::nullopt},  // unassigned
             {0xFE, 0xFE, std::nullopt},  // unassigned row
             {0xA0, 0xA1, std::nullopt},  // first byte below the range
             {0xB0, 0x41, std::nullopt},  // second byte below the range
             {0xFF, 0xA1, std::nullopt},
         }) {
        EXPECT_EQ(code_point_of_gb2312_pair(row.first, row.second), row.code_point)
            << std::hex << int(row.first) << ' ' << int(row.second);
    }
}
