// The code page 437 table against glibc's own converter, and the way back.
#include "archive/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace archive {
namespace {

std::string iconv_from_cp437(char byte) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "";
    char in[1] = {byte};
    char out[8] = {};
    char* in_pointer = in;
    char* out_pointer = out;
    std::size_t in_left = 1, out_left = sizeof out;
    iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
    iconv_close(converter);
    return std::string(out, sizeof out - out_left);
}

TEST(cp437, every_byte_matches_the_system_converter_and_converts_back) {
    for (int byte = 1; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::string expected = iconv_from_cp437(static_cast<char>(byte));
        if (expected.empty()) GTEST_SKIP() << "no CP437 converter in this C library";
        EXPECT_EQ(utf8_from_cp437(one), expected) << "byte " << byte;
        EXPECT_EQ(cp437_from_utf8(utf8_from_cp437(one)), one) << "byte " << byte;
    }
}

TEST(cp437, text_outside_the_code_page_and_broken_utf8_become_question_marks) {
    EXPECT_EQ(cp437_from_utf8("\xE4\xB8\xAD.TXT"), "?.TXT");  // a Chinese character
    EXPECT_EQ(cp437_from_utf8("A\xC3"), "A?");                // cut in the middle
    EXPECT_TRUE(looks_like_utf8("\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt"));
    EXPECT_FALSE(looks_like_utf8("README.TXT"));
    EXPECT_FALSE(looks_like_utf8("\x82T\x90"));  // CP437 bytes, not UTF-8
}

}  // namespace
}  // namespace archive
