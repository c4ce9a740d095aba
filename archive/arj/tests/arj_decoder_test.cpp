// The ARJ decoders on small hand-made bit streams: what a good stream gives, and how tables that
// are not prefix codes, streams that end early and matches before the start are refused.
#include <gtest/gtest.h>

#include "archive/arj/fastest_decoder.h"
#include "archive/arj/huffman_lz_decoder.h"
#include "archive/decoding/test_outputs.h"

namespace archive::arj {
namespace {

// Packs bits most significant first.
class bit_writer {
  public:
    bit_writer& put(std::uint32_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> bit) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

using decoding::decode_in_memory;
using decoding::problem_kind;

// One block whose three codes each have a single symbol, so tokens take no bits.
bit_writer single_symbol_block(int tokens, int literal_symbol, int position_symbol) {
    bit_writer writer;
    writer.put(tokens, 16).put(0, 5).put(0, 5);
    writer.put(0, 9).put(literal_symbol, 9);
    writer.put(0, 5).put(position_symbol, 5);
    return writer;
}

TEST(huffman_lz_decoder, decodes_good_streams_and_refuses_bad_ones) {
    struct stream_case {
        const char* what;
        std::vector<std::uint8_t> stream;
        std::uint64_t size;
        bool complete;  // else damaged
        std::string bytes;
    };
    bit_writer too_many_lengths;
    too_many_lengths.put(1, 16).put(25, 5);
    bit_writer not_prefix;  // three code-length symbols of length 1
    not_prefix.put(1, 16).put(3, 5).put(1, 3).put(1, 3).put(1, 3).put(0, 2);
    bit_writer literal_out_of_range;
    literal_out_of_range.put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(510, 9);
    const stream_case cases[] = {
        {"literals", single_symbol_block(5, 'A', 0).bytes(), 5, true, "AAAAA"},
        {"declared size shorter than block", single_symbol_block(5, 'A', 0).bytes(), 2, true, "AA"},
        {"empty stream", {}, 10, false, ""},
        {"stream ends before the size", single_symbol_block(5, 'A', 0).bytes(), 100000, false, ""},
        {"match before the start", single_symbol_block(5, 256, 0).bytes(), 5, false, ""},
        {"too many code lengths", too_many_lengths.bytes(), 5, false, ""},
        {"lengths not a prefix code", not_prefix.bytes(), 5, false, ""},
        {"literal symbol out of range", literal_out_of_range.bytes(), 5, false, ""},
    };
    for (const auto& [what, stream, size, complete, bytes] : cases) {
        SCOPED_TRACE(what);
        const auto member =
            decode_in_memory(decode_arj_huffman_lz, stream, size, huffman_lz_history);
        EXPECT_EQ(member.result.ok(), complete) << member.result.message();
        EXPECT_EQ(member.result.is(problem_kind::damaged), !complete);
        if (complete) {
            EXPECT_EQ(member.bytes, bytes);
        }
        EXPECT_FALSE(member.overran_declared_size);
    }
}

// LHA's window starts full of blanks: there a match before the first byte reads them (the
// same stream is damage for ARJ, above). lh6 and lh7 count their positions in 5 bits, as ARJ.
TEST(huffman_lz_decoder, lha_matches_before_the_first_byte_read_blanks) {
    for (const auto& form : {lh6_form, lh7_form}) {
        const auto member = decode_in_memory(
            [&](auto& source, auto& out) { return decode_huffman_lz(source, out, form); },
            single_symbol_block(2, 256, 0).bytes(), 6, form.history);
        EXPECT_TRUE(member.result.ok()) << member.result.message();
        EXPECT_EQ(member.bytes, "      ");
    }
}

TEST(huffman_lz_decoder, stops_when_the_output_refuses) {
    EXPECT_TRUE(decode_in_memory(decode_arj_huffman_lz, single_symbol_block(5, 'A', 0).bytes(), 5,
                                 huffman_lz_history, 3)
                    .result.is(problem_kind::refused));
}

TEST(fastest_decoder, decodes_good_streams_and_refuses_bad_ones) {
    bit_writer literal_then_match;  // 'A', then a match of 3 at distance 1
    literal_then_match.put(0, 1).put('A', 8).put(0b10, 2).put(0, 1).put(0, 1).put(0, 9);
    bit_writer match_first;
    match_first.put(0b10, 2).put(0, 1).put(0, 1).put(0, 9);
    bit_writer longest;  // 'B', then the longest match (7 ones, 7 bits) at the farthest distance
    longest.put(0, 1).put('B', 8).put(0x7F, 7).put(0x7F, 7).put(0xF, 4).put(0x1FFF, 13);
    struct stream_case {
        const char* what;
        std::vector<std::uint8_t> stream;
        std::uint64_t size;
        bool complete;  // else damaged
        std::string bytes;
    };
    const stream_case cases[] = {
        {"literal and match", literal_then_match.bytes(), 4, true, "AAAA"},
        {"match cut by the declared size", literal_then_match.bytes(), 2, true, "AA"},
        {"match before the start", match_first.bytes(), 3, false, ""},
        {"farthest distance before the start", longest.bytes(), 300, false, ""},
        {"empty stream", {}, 4, false, ""},
        {"stream ends before the size", literal_then_match.bytes(), 50, false, ""},
    };
    for (const auto& [what, stream, size, complete, bytes] : cases) {
        SCOPED_TRACE(what);
        const auto member = decode_in_memory(decode_fastest, stream, size, fastest_history);
        EXPECT_EQ(member.result.ok(), complete) << member.result.message();
        EXPECT_EQ(member.result.is(problem_kind::damaged), !complete);
        if (complete) {
            EXPECT_EQ(member.bytes, bytes);
        }
        EXPECT_FALSE(member.overran_declared_size);
    }
}

}  // namespace
}  // namespace archive::arj
