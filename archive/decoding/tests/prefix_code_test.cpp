// The kit's canonical prefix code: the shape build() finds for each kind of length set, and what
// it decodes from bit strings, in both bit orders and with stored complemented bits, through the
// table and past it.
#include "archive/decoding/prefix_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace archive::decoding {
namespace {

// Packs a string of '0' and '1' in stream order, as a reader of the given order takes it back.
std::vector<std::uint8_t> pack(const std::string& bits, bit_order order) {
    std::vector<std::uint8_t> bytes((bits.size() + 7) / 8 + 8, 0);
    for (std::size_t at = 0; at < bits.size(); ++at)
        if (bits[at] == '1')
            bytes[at / 8] |= static_cast<std::uint8_t>(
                order == bit_order::msb_first ? 0x80 >> (at % 8) : 1 << (at % 8));
    return bytes;
}

std::string complement(std::string bits) {
    for (char& bit : bits) bit = bit == '0' ? '1' : '0';
    return bits;
}

template <bit_order order, int lookup_bits, int max_length>
std::vector<int> decode_all(const prefix_code<order, lookup_bits, max_length>& code,
                            const std::string& bits, std::size_t symbols) {
    const std::vector<std::uint8_t> bytes = pack(bits, order);
    byte_source source(bytes);
    bit_reader<order> reader(source);
    std::vector<int> decoded;
    for (std::size_t i = 0; i < symbols; ++i) decoded.push_back(code.decode(reader));
    return decoded;
}

std::vector<std::uint8_t> up_to_sixteen() {
    // Lengths 1, 2, ..., 15, 16, 16: codes 0, 10, 110, ..., fifteen ones and a zero, sixteen ones.
    std::vector<std::uint8_t> lengths;
    for (int length = 1; length <= 16; ++length)
        lengths.push_back(static_cast<std::uint8_t>(length));
    lengths.push_back(16);
    return lengths;
}

struct code_case {
    const char* what;
    std::vector<std::uint8_t> lengths;
    code_shape shape;
    std::string bits;           // in stream order
    std::vector<int> expected;  // one symbol per decode; -1 where no symbol has the bits
};

const std::vector<code_case>& cases() {
    static const std::vector<code_case> table = {
        {"two of one bit", {1, 1}, code_shape::complete, "0110", {0, 1, 1, 0}},
        {"four of two bits", {2, 2, 2, 2}, code_shape::complete, "11100100", {3, 2, 1, 0}},
        {"mixed lengths", {1, 2, 3, 3}, code_shape::complete, "111110100", {3, 2, 1, 0}},
        {"unused symbols between", {0, 1, 0, 1}, code_shape::complete, "10", {3, 1}},
        {"equal lengths in symbol order",
         {3, 2, 3, 2, 3, 3},
         code_shape::complete,
         "00 01 100 101 110 111",
         {1, 3, 0, 2, 4, 5}},
        {"room left over", {1, 2}, code_shape::incomplete, "0 10 11", {0, 1, -1}},
        {"one symbol of one bit", {0, 0, 1}, code_shape::incomplete, "0 0 1", {2, 2, -1}},
        {"no symbols", {0, 0, 0}, code_shape::incomplete, "0000", {-1}},
        {"nothing at all", {}, code_shape::incomplete, "0000", {-1}},
        {"sixteen bits, past the table",
         up_to_sixteen(),
         code_shape::complete,
         "1111111111111111 1111111111111110 110 0",
         {16, 15, 2, 0}},
        {"long codes left unused",
         {1, 2, 3, 12},
         code_shape::incomplete,
         "111000000000 111000000001",
         {3, -1}},
        {"one code too many", {1, 1, 1}, code_shape::over_subscribed, "0", {-1}},
        {"five of two bits", {2, 2, 2, 2, 2}, code_shape::over_subscribed, "0", {-1}},
        {"over-subscribed at the longest",
         [] {
             auto lengths = up_to_sixteen();
             lengths.push_back(16);
             return lengths;
         }(),
         code_shape::over_subscribed,
         "0",
         {-1}},
        {"seventeen bits", {17, 1}, code_shape::too_long, "0", {-1}},
    };
    return table;
}

std::string without_spaces(std::string bits) {
    std::erase(bits, ' ');
    return bits;
}

template <bit_order order>
void check_cases(bool inverted) {
    for (const code_case& test : cases()) {
        SCOPED_TRACE(test.what);
        prefix_code<order, 4> code;
        EXPECT_EQ(code.build(test.lengths, inverted), test.shape);
        const std::string bits = without_spaces(test.bits);
        EXPECT_EQ(decode_all(code, inverted ? complement(bits) : bits, test.expected.size()),
                  test.expected);
    }
}

TEST(prefix_code, shapes_and_symbols_most_significant_bit_first) {
    check_cases<bit_order::msb_first>(false);
}

TEST(prefix_code, shapes_and_symbols_least_significant_bit_first) {
    check_cases<bit_order::lsb_first>(false);
}

TEST(prefix_code, shapes_and_symbols_of_complemented_codes) {
    check_cases<bit_order::lsb_first>(true);
    check_cases<bit_order::msb_first>(true);
}

TEST(prefix_code, single_symbol_takes_no_bits_and_rebuilds) {
    prefix_code<bit_order::msb_first, 8> code;
    code.build_single(300);
    EXPECT_EQ(decode_all(code, "1011", 3), (std::vector<int>{300, 300, 300}));
    ASSERT_EQ(code.build(std::vector<std::uint8_t>{1, 1}), code_shape::complete);
    EXPECT_EQ(decode_all(code, "10", 2), (std::vector<int>{1, 0}));
}

TEST(prefix_code, fifteen_bit_codes_of_large_symbols) {
    // Lengths 1, 2, 3 and twelve of 15 bits spread over 4,096 symbols: codes 0, 10, 110, then
    // 111 followed by twelve-bit patterns, the first twelve of them used.
    std::vector<std::uint8_t> lengths = {1, 2, 3};
    lengths.resize(3 + 4096, 0);
    for (int i = 0; i < 12; ++i) lengths[3 + i * 300] = 15;
    prefix_code<bit_order::msb_first, 10, 15> code;
    ASSERT_EQ(code.build(lengths), code_shape::incomplete);
    EXPECT_EQ(
        decode_all(code, without_spaces("0 10 110 111000000000000 111000000001011 111000000001100"),
                   6),
        (std::vector<int>{0, 1, 2, 3, 3 + 11 * 300, -1}));
    EXPECT_EQ(code.build(std::vector<std::uint8_t>{16, 1}), code_shape::too_long);
}

}  // namespace
}  // namespace archive::decoding
