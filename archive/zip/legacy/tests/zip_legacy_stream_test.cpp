// The old ZIP decoders on small hand-made bit streams: deflate64's own length and distance
// codes, and trees or codes that a damaged member can hold.
#include <gtest/gtest.h>

#include "archive/zip/legacy/zip_legacy.h"

namespace archive::zip::legacy {
namespace {

// Packs values least significant bit first; codes go most significant bit first.
class bit_writer {
  public:
    bit_writer& put(std::uint32_t value, int count) {
        for (int bit = 0; bit < count; ++bit) push((value >> bit) & 1);
        return *this;
    }
    bit_writer& code(std::uint32_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) push((value >> bit) & 1);
        return *this;
    }
    std::vector<std::uint8_t> bytes;

  private:
    void push(std::uint32_t bit) {
        if (used_ % 8 == 0) bytes.push_back(0);
        if (bit) bytes.back() |= static_cast<std::uint8_t>(1 << (used_ % 8));
        ++used_;
    }
    int used_ = 0;
};

// A fixed-code block: 'a', then 3 + 40,000 bytes at distance 1 (symbol 285 with 16 extra bits),
// then 10 bytes at distance 32,769 (distance symbol 30), then the end of the block.
std::vector<std::uint8_t> deflate64_long_match() {
    bit_writer writer;
    writer.put(1, 1).put(1, 2);           // final block, fixed codes
    writer.code(0x30 + 'a', 8);           // literal 'a'
    writer.code(0xC5, 8).put(40000, 16);  // symbol 285: length 3 + 40,000
    writer.code(0, 5);                    // distance 1
    writer.code(0b0001000, 7);            // symbol 264: length 10
    writer.code(30, 5).put(0, 14);        // distance 32,769
    writer.code(0, 7);                    // end of block
    return writer.bytes;
}

TEST(deflate64, long_lengths_and_far_distances) {
    std::vector<std::uint8_t> output;
    const auto result = decode_zip_legacy(9, 0, deflate64_long_match(), 40014, output);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(output, std::vector<std::uint8_t>(40014, 'a'));
}

TEST(old_methods, damaged_streams_are_refused) {
    struct stream_case {
        const char* what;
        int method;
        std::uint16_t flags;
        std::vector<std::uint8_t> stream;
        std::uint64_t size;
    };
    bit_writer over_full;  // dynamic block whose code-length code has 4 codes of 1 bit
    over_full.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(0, 4);
    for (int i = 0; i < 4; ++i) over_full.put(1, 3);
    bit_writer match_first;  // fixed block starting with a match
    match_first.put(1, 1).put(1, 2).code(0b0000001, 7).code(0, 5);
    bit_writer bad_block_type;
    bad_block_type.put(1, 1).put(3, 2);
    bit_writer stored_bad_length;
    stored_bad_length.put(1, 1).put(0, 2).put(0, 5).put(5, 16).put(5, 16);
    bit_writer implode_too_many;  // a 64-symbol tree of one entry giving 16 x 4 ... then 65
    implode_too_many.put(4, 8);
    for (int i = 0; i < 5; ++i) implode_too_many.put(0xF5, 8);  // 5 x 16 symbols of length 6
    bit_writer implode_incomplete;  // 64 symbols of length 7: half the codes unused
    implode_incomplete.put(3, 8);
    for (int i = 0; i < 4; ++i) implode_incomplete.put(0xF6, 8);
    bit_writer shrink_unknown_code;  // 'a', then code 300, which does not exist yet
    shrink_unknown_code.put('a', 9).put(300, 9);
    bit_writer shrink_bad_control;
    shrink_bad_control.put('a', 9).put(256, 9).put(7, 9);
    bit_writer reduce_big_set;  // a follower set of 40
    reduce_big_set.put(40, 6);
    const stream_case cases[] = {
        {"deflate64 over-full code", 9, 0, over_full.bytes, 10},
        {"deflate64 match before start", 9, 0, match_first.bytes, 10},
        {"deflate64 block type 3", 9, 0, bad_block_type.bytes, 10},
        {"deflate64 stored length check", 9, 0, stored_bad_length.bytes, 5},
        {"deflate64 ends early", 9, 0, deflate64_long_match(), 50000},
        {"deflate64 more than declared", 9, 0, deflate64_long_match(), 100},
        {"implode tree with too many symbols", 6, 0, implode_too_many.bytes, 10},
        {"implode tree not complete", 6, 0, implode_incomplete.bytes, 10},
        {"shrink code not yet made", 1, 0, shrink_unknown_code.bytes, 10},
        {"shrink unknown control", 1, 0, shrink_bad_control.bytes, 10},
        {"reduce follower set too large", 2, 0, reduce_big_set.bytes, 10},
        {"reduce ends early", 3, 0, {0, 0, 0}, 10},
    };
    for (const auto& [what, method, flags, stream, size] : cases) {
        SCOPED_TRACE(what);
        std::vector<std::uint8_t> output;
        const auto result = decode_zip_legacy(method, flags, stream, size, output);
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.message().empty());
        EXPECT_LE(output.size(), size);
    }
}

}  // namespace
}  // namespace archive::zip::legacy
