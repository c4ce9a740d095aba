// The member checksums: the standard check values, and the same result however the bytes are
// split (the sixteen-byte path and the byte path must agree).
#include "archive/decoding/crc.h"

#include <gtest/gtest.h>

#include <string>

namespace archive::decoding {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(crc, check_values_and_any_split_of_the_input) {
    EXPECT_EQ(crc32_update(0, bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc16_update(0, bytes_of("123456789")), 0xBB3D);
    EXPECT_EQ(crc16_ccitt_update(0, bytes_of("123456789")), 0x31C3);  // XMODEM's check value
    // The sum RAR 1.402 stored for this member of rar13-multifil.rar.
    EXPECT_EQ(rar13_checksum_update(0, bytes_of("Hello, RAR 1.402 fixture world.\r\n")), 0x7A6E);
    // Four blocks of sixteen and a tail of eight, against the bit-by-bit definition.
    EXPECT_EQ(crc16_update(0, bytes_of("The quick brown fox jumps over the lazy dog, twice: the "
                                       "quick brown fox.")),
              0x46AD);
    std::string data;
    for (int i = 0; i < 1000; ++i) data += static_cast<char>((i * 131 + 7) ^ (i >> 3));
    const auto whole32 = crc32_update(0, bytes_of(data));
    const auto whole16 = crc16_update(0, bytes_of(data));
    for (std::size_t split : {1u, 3u, 7u, 8u, 9u, 500u, 999u}) {
        const auto all = bytes_of(data);
        EXPECT_EQ(crc32_update(crc32_update(0, all.first(split)), all.subspan(split)), whole32);
        EXPECT_EQ(crc16_update(crc16_update(0, all.first(split)), all.subspan(split)), whole16);
    }
}

}  // namespace
}  // namespace archive::decoding
