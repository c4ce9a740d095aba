// The little-endian cursor: each read in order and at an offset, and every read that would pass
// the buffer's end reading nothing, giving 0 and leaving the cursor failed.
#include "archive/decoding/le_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace archive::decoding {
namespace {

const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(le_cursor, reads_in_order_and_at_offsets) {
    le_cursor in(bytes);
    EXPECT_EQ(in.u8(), 0x01);
    EXPECT_EQ(in.u16(), 0x0302);
    EXPECT_EQ(in.u32(), 0x07060504u);
    EXPECT_EQ(in.position(), 7u);
    EXPECT_EQ(in.left(), 2u);
    EXPECT_EQ(in.u16_at(1), 0x0302);
    EXPECT_EQ(in.u32_at(5), 0x09080706u);
    EXPECT_EQ(le_cursor(bytes).u64_at(1), 0x0908070605040302u);
    EXPECT_EQ(in.position(), 7u);  // reads at an offset leave the position
    const auto rest = in.take(2);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[1], 0x09);
    EXPECT_EQ(in.left(), 0u);
    EXPECT_FALSE(in.failed());
    le_cursor from(bytes, 8);
    EXPECT_EQ(from.u8(), 0x09);
    EXPECT_FALSE(from.failed());
}

TEST(le_cursor, a_read_past_the_end_reads_nothing_gives_0_and_fails_for_good) {
    struct read_case {
        std::string what;
        std::size_t start;
        std::function<std::uint64_t(le_cursor&)> read;
    };
    const std::vector<read_case> cases = {
        {"u8 at the end", 9, [](le_cursor& c) { return c.u8(); }},
        {"u16 with one byte left", 8, [](le_cursor& c) { return c.u16(); }},
        {"u32 with three left", 6, [](le_cursor& c) { return c.u32(); }},
        {"u64 with seven left", 2, [](le_cursor& c) { return c.u64(); }},
        {"take one past", 5, [](le_cursor& c) { return c.take(5).size(); }},
        {"take a huge count", 0, [](le_cursor& c) { return c.take(UINT64_MAX).size(); }},
        {"skip one past", 9,
         [](le_cursor& c) {
             c.skip(1);
             return std::uint64_t{0};
         }},
        {"seek one past", 0,
         [](le_cursor& c) {
             c.seek(10);
             return std::uint64_t{0};
         }},
        {"u16 at the last byte", 0, [](le_cursor& c) { return c.u16_at(8); }},
        {"u32 at a huge offset", 0, [](le_cursor& c) { return c.u32_at(SIZE_MAX - 1); }},
        {"u8 at the size", 0, [](le_cursor& c) { return c.u8_at(9); }},
        {"a start past the end", 12, [](le_cursor& c) { return c.u8(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        le_cursor in(bytes, each.start);
        const std::size_t before = in.position();
        EXPECT_EQ(each.read(in), 0u);
        EXPECT_TRUE(in.failed());
        EXPECT_LE(in.position(), bytes.size());
        if (each.start <= bytes.size()) {
            EXPECT_EQ(in.position(), before);
        }
        // Failed for good: a read that would fit gives 0 too, so a parser checks once at the end.
        EXPECT_EQ(in.u8_at(0), 0u);
        EXPECT_TRUE(in.failed());
    }
}

TEST(le_cursor, an_empty_buffer_fails_every_read) {
    le_cursor in(std::span<const std::uint8_t>{});
    EXPECT_EQ(in.left(), 0u);
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(in.u8(), 0u);
    EXPECT_TRUE(in.failed());
}

}  // namespace
}  // namespace archive::decoding
