// The decoding kit: byte sources over files and memory, both bit readers against a bit-by-bit
// reading, and the bounded output against a plain vector of bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/bit_reader.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/crc.h"
#include "archive/decoding/test_outputs.h"
#include "test_support/files.h"
#include "test_support/temporary_folder.h"

namespace archive::decoding {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// A host file holding bytes, removed at the end of the test.
class temporary_file {
  public:
    explicit temporary_file(const std::vector<std::uint8_t>& bytes) {
        test_support::write_bytes(path_, bytes);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    test_support::temporary_folder folder_{"decoding_test"};
    std::filesystem::path path_ = folder_ / "archive";
};

std::vector<std::uint8_t> drain(byte_source& source, std::size_t& most_in_one_piece) {
    std::vector<std::uint8_t> bytes;
    most_in_one_piece = 0;
    for (auto piece = source.next(); !piece.empty(); piece = source.next()) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        most_in_one_piece = std::max(most_in_one_piece, piece.size());
    }
    return bytes;
}

TEST(ByteSource, FileRangeComesInPiecesNoLargerThanTheWindowAndStopsAtTheFileEnd) {
    const auto bytes = random_bytes(100'000, 1);
    temporary_file file(bytes);
    const auto opened = file_input::open(file.path());
    ASSERT_TRUE(opened.ok()) << opened.message();
    const auto& input = *opened;
    EXPECT_EQ(input->size(), bytes.size());
    struct range_case {
        std::uint64_t offset, length;
        std::size_t window;
        std::uint64_t expected_length;
    } cases[] = {
        {0, 100'000, 4096, 100'000},        // the whole file in many pieces
        {12'345, 50'000, 777, 50'000},      // a range inside, an odd window
        {90'000, 50'000, 1 << 20, 10'000},  // cut at the end of the file
        {200'000, 10, 4096, 0},             // past the end: nothing
    };
    for (const auto& c : cases) {
        byte_source source(*input, c.offset, c.length, c.window);
        EXPECT_EQ(source.length(), c.expected_length);
        std::size_t most = 0;
        const auto got = drain(source, most);
        ASSERT_EQ(got.size(), c.expected_length) << c.offset;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + c.offset));
        EXPECT_LE(most, c.window);
        EXPECT_FALSE(source.read_failed());
        EXPECT_EQ(source.remaining(), 0u);
    }
}

TEST(ByteSource, MemoryIsHandedOutWithoutACopy) {
    const auto bytes = random_bytes(1000, 2);
    memory_input input(bytes);
    byte_source source(input, 100, 500);
    const auto piece = source.next();
    EXPECT_EQ(piece.data(), bytes.data() + 100);
    EXPECT_EQ(piece.size(), 500u);
    EXPECT_TRUE(source.next().empty());
}

TEST(ByteSource, MissingFileIsReportedByName) {
    const auto opened = file_input::open("/nonexistent/ARCHIVE.ARJ");
    EXPECT_TRUE(opened.is(problem_kind::io));
    EXPECT_NE(opened.message().find("cannot open /nonexistent/ARCHIVE.ARJ"), std::string::npos);
}

// The reference: bit index i of the data, in either order.
int bit_at(const std::vector<std::uint8_t>& bytes, std::uint64_t index, bit_order order) {
    if (index / 8 >= bytes.size()) return 0;
    const int in_byte = static_cast<int>(index % 8);
    const int shift = order == bit_order::msb_first ? 7 - in_byte : in_byte;
    return (bytes[index / 8] >> shift) & 1;
}

std::uint32_t reference_read(const std::vector<std::uint8_t>& bytes, std::uint64_t at, int count,
                             bit_order order) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t bit = bit_at(bytes, at + i, order);
        if (order == bit_order::msb_first)
            value = value << 1 | bit;
        else
            value |= bit << i;
    }
    return value;
}

template <bit_order order>
void check_reader_against_reference(std::size_t size, std::size_t window, unsigned seed) {
    const auto bytes = random_bytes(size, seed);
    temporary_file file(bytes);
    const auto opened = file_input::open(file.path());
    ASSERT_TRUE(opened.ok());
    const auto& input = *opened;
    byte_source source(*input, 0, size, window);
    bit_reader<order> bits(source);
    std::mt19937 random(seed);
    std::uint64_t at = 0;
    const std::uint64_t total = 8 * std::uint64_t{size};
    while (at < total + 40) {
        const int count = static_cast<int>(random() % 33);
        SCOPED_TRACE("bit " + std::to_string(at) + " count " + std::to_string(count));
        EXPECT_EQ(bits.bits_left(), at < total ? total - at : 0);
        if (count > 0) {
            ASSERT_EQ(bits.peek(count), reference_read(bytes, at, count, order));
        }
        ASSERT_EQ(bits.read(count), reference_read(bytes, at, count, order));
        at += count;
        EXPECT_EQ(bits.overrun(), at > total);
        if (random() % 16 == 0) {
            bits.align_to_byte();
            at = (at + 7) / 8 * 8;
        }
    }
}

TEST(BitReader, BothOrdersReadAsBitByBitOverEveryWindowAndPastTheEnd) {
    for (std::size_t window : {1u, 3u, 7u, 8u, 9u, 64u, 4096u}) {
        SCOPED_TRACE("window " + std::to_string(window));
        check_reader_against_reference<bit_order::msb_first>(3000, window, 10 + window);
        check_reader_against_reference<bit_order::lsb_first>(3000, window, 20 + window);
    }
    check_reader_against_reference<bit_order::msb_first>(0, 64, 3);
    check_reader_against_reference<bit_order::lsb_first>(5, 64, 4);
}

TEST(BitReader, KnownBitsInEachOrder) {
    const std::vector<std::uint8_t> bytes = {0b1011'0001, 0xFF};
    byte_source msb_source(bytes);
    msb_bit_reader msb(msb_source);
    EXPECT_EQ(msb.read(3), 0b101u);
    EXPECT_EQ(msb.read(5), 0b10001u);
    byte_source lsb_source(bytes);
    lsb_bit_reader lsb(lsb_source);
    EXPECT_EQ(lsb.read(3), 0b001u);
    EXPECT_EQ(lsb.read(5), 0b10110u);
    EXPECT_EQ(lsb.read(9), 0xFFu);  // the ninth bit is past the end: zero
    EXPECT_TRUE(lsb.overrun());
}

// Random literals and copies, some overlapping, some reaching before the start (into the
// window's fill), compared with a vector; the ring must stay right across many wraps and
// hand-overs.
TEST(BoundedOutput, LiteralsAndCopiesAsAPlainVectorWouldHoldThem) {
    struct output_case {
        std::uint64_t declared;
        std::size_t history;
        std::uint8_t fill = 0;
    } cases[] = {
        {10, 4096}, {5000, 4096}, {5000, 4096, ' '}, {3'000'000, 32768}, {3'000'000, 1 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE("declared " + std::to_string(c.declared));
        memory_output output;
        ASSERT_TRUE(output.open_member("M", c.declared));
        bounded_output out(output, c.declared, c.history, checksum::crc32);
        if (c.fill != 0) out.set_window_fill(c.fill);
        std::vector<std::uint8_t> expected;
        std::mt19937 random(static_cast<unsigned>(c.declared));
        while (!out.reached()) {
            const auto kind = random() % 4;
            if (kind == 0) {
                const auto literal = static_cast<std::uint8_t>(random());
                EXPECT_TRUE(out.put(literal));
                expected.push_back(literal);
            } else if (kind == 1) {
                const auto literals =
                    random_bytes(random() % 3000, static_cast<unsigned>(random()));
                const std::size_t fits =
                    std::min<std::size_t>(literals.size(), c.declared - expected.size());
                EXPECT_EQ(out.put(literals), fits == literals.size());
                expected.insert(expected.end(), literals.begin(), literals.begin() + fits);
            } else {
                const std::size_t distance = 1 + random() % c.history;
                const std::size_t length = kind == 2 ? 1 + random() % 300 : random() % 70'000;
                const std::size_t fits =
                    std::min<std::size_t>(length, c.declared - expected.size());
                EXPECT_EQ(out.copy(distance, length), fits == length);
                for (std::size_t i = 0; i < fits; ++i) {
                    const std::size_t size = expected.size();
                    expected.push_back(distance > size ? c.fill : expected[size - distance]);
                }
            }
            ASSERT_EQ(out.produced(), expected.size());
            if (!expected.empty()) {
                ASSERT_EQ(out.byte_back(1), expected.back());
            }
        }
        EXPECT_FALSE(out.put(0));
        EXPECT_TRUE(out.finish().ok());
        EXPECT_FALSE(output.overran_declared_size);
        EXPECT_TRUE(output.open_bytes() == std::string(expected.begin(), expected.end()));
        EXPECT_EQ(out.checksum_value(), crc32_update(0, expected));
        // Large members go on in large pieces, not byte by byte.
        EXPECT_LE(output.most_writes, c.declared / bounded_output::piece_size + 2);
    }
}

TEST(BoundedOutput, RefusalStopsTheMemberAndIsTheResult) {
    memory_output output;
    output.refuse_past = 300'000;
    ASSERT_TRUE(output.open_member("M", 1'000'000));
    bounded_output out(output, 1'000'000, 0, checksum::crc16);
    const auto bytes = random_bytes(1'000'000, 5);
    EXPECT_FALSE(out.put(bytes));
    EXPECT_TRUE(out.refused());
    EXPECT_TRUE(out.reached());  // decoding loops end
    EXPECT_FALSE(out.copy(1, 10));
    EXPECT_TRUE(out.finish().is(problem_kind::refused));
}

TEST(BoundedOutput, SolidMembersCopyFromTheMembersBefore) {
    bounded_output out(1 << 16, checksum::crc32);
    memory_output output;
    const std::vector<std::uint8_t> first = {'a', 'b', 'c', 'd'};
    ASSERT_TRUE(output.open_member("FIRST", 4));
    out.start_member(output, 4);
    EXPECT_TRUE(out.put(first));
    EXPECT_TRUE(out.reached());
    EXPECT_TRUE(out.finish().ok());
    EXPECT_EQ(out.checksum_value(), crc32_update(0, first));
    output.close_member(true);

    ASSERT_TRUE(output.open_member("SECOND", 6));
    out.start_member(output, 6);
    EXPECT_EQ(out.produced(), 0u);
    EXPECT_TRUE(out.copy(3, 6));  // "bcd" from the first member, then the copy's own bytes
    EXPECT_TRUE(out.reached());
    EXPECT_TRUE(out.finish().ok());
    output.close_member(true);
    EXPECT_EQ(output.files["SECOND"], "bcdbcd");
    EXPECT_EQ(out.checksum_value(),
              crc32_update(0, std::vector<std::uint8_t>{'b', 'c', 'd', 'b', 'c', 'd'}));
}

TEST(TestOutputs, BothRefuseBytesPastTheDeclaredSize) {
    const std::vector<std::uint8_t> bytes(10, 'x');
    memory_output memory;
    ASSERT_TRUE(memory.open_member("A", 15));
    EXPECT_TRUE(memory.write_member(bytes));
    EXPECT_FALSE(memory.write_member(bytes));
    EXPECT_TRUE(memory.overran_declared_size);
    memory.close_member(true);
    EXPECT_EQ(memory.files["A"], std::string(10, 'x'));

    discarding_output discarding;
    ASSERT_TRUE(discarding.open_member("A", 15));
    EXPECT_TRUE(discarding.write_member(bytes));
    EXPECT_FALSE(discarding.write_member(bytes));
    EXPECT_TRUE(discarding.overran_declared_size);
    EXPECT_EQ(discarding.bytes_taken, 10u);
}

}  // namespace
}  // namespace archive::decoding
