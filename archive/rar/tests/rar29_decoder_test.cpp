// The RAR 2.9 decoder on streams written bit by bit: every kind of LZ symbol, the distance
// cache and low-distance repeats, table rereads, solid members, filters of unknown programs,
// PPM block headers, and damaged data.
#include "archive/rar/rar29_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/decoding/crc.h"
#include "archive/decoding/test_outputs.h"
#include "archive/rar/rar29_window.h"
#include "archive/rar/tests/rar29_stream_writer.h"

namespace archive::rar {
namespace {

using testing::lz_stream;

struct decoded {
    decoding::decode_result result;
    std::string bytes;
};

decoded decode(rar29_decoder& decoder, const std::vector<std::uint8_t>& stream,
               std::uint64_t size) {
    decoding::memory_output output;
    output.open_member("member", size);
    member_sink sink(&output, size);
    decoding::byte_source source(stream);
    decoded result{decoder.decode(source, size, 64 << 10, sink), output.open_bytes()};
    return result;
}

decoded decode_fresh(const std::vector<std::uint8_t>& stream, std::uint64_t size) {
    rar29_decoder decoder;
    return decode(decoder, stream, size);
}

// What an LZ77 copy makes of the text so far.
void copy(std::string& text, std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) text.push_back(text[text.size() - distance]);
}

// Matches of every short distance and length, overlapping themselves or not, and crossing the
// ring's end, copy what a byte-by-byte copy of the history would.
TEST(Rar29Window, MatchesCopyAsByteByByte) {
    rar29_window window;
    window.reserve(1 << 10);
    std::vector<std::uint8_t> history;
    auto put = [&](std::uint8_t byte) {
        window.put(byte);
        history.push_back(byte);
    };
    for (int i = 0; i < 40; ++i) put(static_cast<std::uint8_t>(i * 37 + 11));
    for (std::size_t distance = 1; distance <= 24; ++distance) {
        for (std::size_t length = 1; length <= 40; ++length) {
            window.copy(distance, length);
            for (std::size_t i = 0; i < length; ++i)
                history.push_back(history[history.size() - distance]);
            put(static_cast<std::uint8_t>(distance * 13 + length));  // keeps the history varied
            std::span<const std::uint8_t> first;
            std::span<const std::uint8_t> second;
            window.pieces(history.size() - length - 1, length + 1, first, second);
            std::vector<std::uint8_t> copied(first.begin(), first.end());
            copied.insert(copied.end(), second.begin(), second.end());
            ASSERT_EQ(copied, std::vector<std::uint8_t>(history.end() - length - 1, history.end()))
                << "distance " << distance << ", length " << length << ", at " << history.size();
        }
    }
    EXPECT_GT(history.size(), 4u * window.size());  // the ring's end was crossed many times
}

TEST(Rar29Decoder, EveryKindOfLzSymbol) {
    lz_stream stream;
    std::string expected = "abc";
    stream.tables();
    for (const char c : expected) stream.literal(static_cast<std::uint8_t>(c));
    stream.symbol(263);  // short match: slot 0, 2 extra bits: distance 1 + 2, length 2
    stream.out.bits(2, 2);
    copy(expected, 3, 2);
    stream.long_match(0, 1, 0, 0);  // length 3, distance slot 1: distance 2
    copy(expected, 2, 3);
    stream.symbol(258);  // the last match again
    copy(expected, 2, 3);
    stream.symbol(260);  // the second distance of the cache (3), length slot 1: 3
    stream.out.bits(1, testing::length_bits);
    copy(expected, 3, 3);
    stream.symbol(260);  // the cache is now 3, 2, ...: the second is 2, length slot 0: 2
    stream.out.bits(0, testing::length_bits);
    copy(expected, 2, 2);
    stream.symbol(271 + 8);  // length slot 8 and its bit: 8 + 3 + 1
    stream.out.bits(1, 1);
    stream.out.bits(5, testing::distance_bits);  // distance slot 5 and its bit: 6 + 1 + 1
    stream.out.bits(1, 1);
    copy(expected, 8, 12);
    stream.end_of_member(false);

    const decoded result = decode_fresh(stream.out.bytes(), expected.size());
    ASSERT_TRUE(result.result.ok()) << result.result.message();
    EXPECT_EQ(result.bytes, expected);
}

TEST(Rar29Decoder, LowDistanceRepeatsAndTheirResetOnNewTables) {
    std::string expected;
    lz_stream stream;
    stream.tables();
    for (int i = 0; i < 64; ++i) {
        expected.push_back(static_cast<char>('A' + i % 50));
        stream.literal(static_cast<std::uint8_t>(expected.back()));
    }
    // Distance slot 10: base 32, 4 bits, all of them in the low-distance code.
    auto slot10 = [&](int low) {
        stream.symbol(271);  // length 3
        stream.out.bits(10, testing::distance_bits);
        if (low >= 0) stream.out.bits(static_cast<std::uint32_t>(low), testing::low_bits);
    };
    slot10(5);  // 33 + 5
    copy(expected, 38, 3);
    slot10(16);  // repeat the last low part, and 15 more times without a code
    copy(expected, 38, 3);
    for (int i = 0; i < 15; ++i) {
        slot10(-1);
        copy(expected, 38, 3);
    }
    slot10(2);  // the repeats are used up: a code again
    copy(expected, 35, 3);
    slot10(16);
    copy(expected, 35, 3);
    // New tables in the same member end the repeats at once.
    stream.symbol(256);
    stream.out.bits(1, 1);
    stream.tables();
    slot10(7);
    copy(expected, 40, 3);
    stream.end_of_member(false);

    const decoded result = decode_fresh(stream.out.bytes(), expected.size());
    ASSERT_TRUE(result.result.ok()) << result.result.message();
    EXPECT_EQ(result.bytes, expected);
}

TEST(Rar29Decoder, TablesKeptAndAddedTo) {
    lz_stream stream;
    stream.tables();
    stream.literal('x');
    stream.symbol(256);
    stream.out.bits(1, 1);
    stream.tables(true);  // every length + 0: the same codes
    stream.literal('y');
    stream.end_of_member(false);
    const decoded result = decode_fresh(stream.out.bytes(), 2);
    ASSERT_TRUE(result.result.ok()) << result.result.message();
    EXPECT_EQ(result.bytes, "xy");
}

TEST(Rar29Decoder, SolidMembersShareWindowAndTables) {
    for (const bool new_tables : {false, true}) {
        rar29_decoder decoder;
        lz_stream first;
        first.tables();
        for (const char c : std::string("hello")) first.literal(static_cast<std::uint8_t>(c));
        first.end_of_member(new_tables);
        ASSERT_EQ(decode(decoder, first.out.bytes(), 5).bytes, "hello");

        lz_stream second;  // its own data, starting on a byte again
        if (new_tables) second.tables();
        second.symbol(272);  // length 4, distance slot 4 (+1 bit): 5
        second.out.bits(4, testing::distance_bits);
        second.out.bits(0, 1);
        second.literal('!');
        second.end_of_member(false);
        const decoded result = decode(decoder, second.out.bytes(), 5);
        ASSERT_TRUE(result.result.ok()) << result.result.message();
        EXPECT_EQ(result.bytes, "hell!");

        // Not solid: the window starts empty, and so the same match reaches nowhere.
        decoder.reset();
        lz_stream fresh;
        fresh.tables();
        fresh.symbol(272);
        fresh.out.bits(4, testing::distance_bits);
        fresh.out.bits(0, 1);
        EXPECT_EQ(decode(decoder, fresh.out.bytes(), 4).result.message(),
                  "match reaches before the start of the data");
    }
}

TEST(Rar29Decoder, UnknownFilterProgramRefusesTheMemberWritesNothing) {
    lz_stream stream;
    stream.tables();
    stream.symbol(257);
    // flags: program number, block length, body of 5 bytes; body: program 1 (new), start 0,
    // length 4, a two-byte program that is no standard filter.
    stream.out.byte(0x80 | 0x20 | 4);
    testing::bit_writer body;
    for (const std::uint32_t value : {1u, 0u, 4u, 2u}) {
        body.bits(0, 2);
        body.bits(value, 4);
    }
    body.byte(0x5A);
    body.byte(0x5A);
    for (const std::uint8_t byte : body.bytes()) stream.out.byte(byte);
    for (const char c : std::string("abcdef")) stream.literal(static_cast<std::uint8_t>(c));
    stream.end_of_member(false);

    const decoded result = decode_fresh(stream.out.bytes(), 6);
    const std::uint8_t code[] = {0x5A, 0x5A};
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X",
                  static_cast<unsigned>(archive::decoding::crc32_update(0, code)));
    EXPECT_TRUE(result.result.is(decoding::problem_kind::damaged));
    EXPECT_EQ(result.result.message(), std::string("method not supported: RarVM filter program "
                                                   "(2 bytes, CRC ") +
                                           crc + ")");
    EXPECT_EQ(result.bytes, "");
}

TEST(Rar29Decoder, DamagedStreamsAreReported) {
    struct damage {
        const char* what;
        std::vector<std::uint8_t> stream;
        std::uint64_t size;
        const char* problem;
    };
    auto lz = [](auto&& write) {
        lz_stream stream;
        write(stream);
        return stream.out.bytes();
    };
    const damage cases[] = {
        {"a match before any byte", lz([](lz_stream& s) {
             s.tables();
             s.long_match(0, 0, 0, 0);
         }),
         3, "match reaches before the start of the data"},
        {"data ending inside the member", lz([](lz_stream& s) {
             s.tables();
             s.literal('a');
         }),
         100, "compressed data ends early"},
        {"the member's end before its size", lz([](lz_stream& s) {
             s.tables();
             s.literal('a');
             s.end_of_member(false);
         }),
         2, "data ends before the member does"},
        {"a code table repeating before its first length", lz([](lz_stream& s) {
             s.out.bits(0, 2);
             for (int i = 0; i < 20; ++i) s.out.bits(5, 4);
             s.out.bits(16, 5);
         }),
         1, "code table repeats a length before the first"},
        {"a main code that is over-full", lz([](lz_stream& s) {
             s.out.bits(0, 2);
             for (int i = 0; i < 20; ++i) s.out.bits(5, 4);
             for (int i = 0; i < 404; ++i) s.out.bits(1, 5);
         }),
         1, "bad code table"},
        {"a PPM block of order 1", {0x80 | 0x20, 0x00}, 1, "bad PPM model order"},
        {"a PPM block that keeps a model never made",
         {0x80, 0, 0, 0, 0},
         1,
         "PPM block without a model"},
        {"no data at all", {}, 1, "data ends inside a code table"},
        {"a PPM block whose data ends long before the member",
         {0x80 | 0x20 | 5, 0, 0, 0, 0, 0},
         1 << 20,
         "compressed data ends early"},
    };
    for (const auto& c : cases) {
        const decoded result = decode_fresh(c.stream, c.size);
        EXPECT_TRUE(result.result.is(decoding::problem_kind::damaged)) << c.what;
        EXPECT_EQ(result.result.message(), c.problem) << c.what;
    }
}

}  // namespace
}  // namespace archive::rar
