// The code page 437 table: the graphic forms of the control bytes, the way back from Unicode,
// and UTF-8 of code points of each length.
#include "archive/code_page_437.h"

#include <gtest/gtest.h>

namespace archive {
namespace {

TEST(code_page_437, shows_control_bytes_as_symbols_and_maps_the_rest_back) {
    struct case_row {
        std::uint8_t code;
        char32_t code_point;
        std::optional<std::uint8_t> back;
    };
    for (const auto& row : {case_row{0x00, U' ', ' '},
                            {0x01, 0x263A, std::nullopt},
                            {0x1F, 0x25BC, std::nullopt},
                            {'A', U'A', 'A'},
                            {0x7F, 0x2302, std::nullopt},
                            {0x80, 0x00C7, 0x80},
                            {0xB1, 0x2592, 0xB1},
                            {0xE1, 0x00DF, 0xE1},
                            {0xFF, 0x00A0, 0xFF}}) {
        EXPECT_EQ(code_point_of_cp437(row.code), row.code_point) << int{row.code};
        EXPECT_EQ(cp437_of_code_point(row.code_point), row.back) << int{row.code};
    }
    for (int code = 0x80; code < 0x100; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        EXPECT_EQ(cp437_of_code_point(code_point_of_cp437(byte)), byte) << code;
    }
    EXPECT_EQ(cp437_of_code_point(0x4E2D), std::nullopt);
}

TEST(code_page_437, utf8_of_one_to_four_bytes) {
    struct case_row {
        char32_t code_point;
        const char* utf8;
    };
    for (const auto& row : {case_row{U'A', "A"},
                            {0x00DF, "\xC3\x9F"},
                            {0x2592, "\xE2\x96\x92"},
                            {0x1F600, "\xF0\x9F\x98\x80"}}) {
        std::string out = "x";
        append_utf8(out, row.code_point);
        EXPECT_EQ(out, std::string("x") + row.utf8) << static_cast<std::uint32_t>(row.code_point);
    }
}

}  // namespace
}  // namespace archive
