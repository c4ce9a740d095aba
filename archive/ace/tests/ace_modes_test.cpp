// The blocked method's filters on members the tests' writer packs (exe targets of 16 and 32
// bits, delta records, mode switches), and the decoder on damaged streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "archive/ace/ace_headers.h"
#include "archive/ace/ace_reader.h"
#include "archive/ace/tests/ace_stream_writer.h"
#include "archive/decoding/test_outputs.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"

namespace archive::ace {
namespace {

using testing::ace_writer;
using testing::written_block;
using testing::written_member;

struct unpacked {
    archive::decoding::memory_output output;
    archive::test_helpers::recording_report report;
};

void unpack(const std::string& archive, unpacked& result) {
    memory_volumes volumes(
        {{reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()}});
    extract_ace_volumes(volumes, result.output, result.report);
}

// With ACE_SAMPLE_FOLDER set, the archives a test makes are written there too, to be read by
// another ACE reader by hand.
void keep_sample(const std::string& what, const std::string& archive) {
    if (const char* folder = std::getenv("ACE_SAMPLE_FOLDER"))
        test_support::write_file(std::string(folder) + "/" + what + ".ace", archive);
}

std::string all_of(const std::vector<written_block>& blocks) {
    std::string bytes;
    for (const auto& block : blocks) bytes += block.bytes;
    return bytes;
}

std::string code_bytes() {
    std::string code;
    for (int i = 0; i < 40; ++i) {
        code += std::string("\x55\xE8", 2) + static_cast<char>(i * 7) + '\x01' + '\x00' + '\x00';
        code += std::string("\x90\xE9", 2) + static_cast<char>(0xF0 - i) + '\xFF';
    }
    return code + std::string("\xE8\x01\x02", 3);  // its last bytes are not a target
}

TEST(ace_modes, packed_blocks_unpack_to_their_bytes) {
    std::string records;
    for (int i = 0; i < 300; ++i)
        records += std::string{static_cast<char>(i), '\x40', static_cast<char>(i * 3)};
    const struct {
        const char* what;
        std::uint8_t type;
        std::vector<written_block> blocks;
    } cases[] = {
        {"ACE 1.0 literals", 1, {{0, "plain text plain text"}}},
        {"exe, 32-bit targets", 2, {{2, code_bytes(), 0, 1}}},
        {"exe, 16-bit targets", 2, {{0, "head"}, {2, code_bytes(), 0, 0}}},
        {"exe, then LZ77", 2, {{2, code_bytes() + "tail", 0, 1}, {0, "\xE8 tail stays"}}},
        {"delta records of 3", 2, {{1, records, 3}, {0, "after"}}},
        {"two delta blocks", 2, {{1, records.substr(0, 100), 4}, {1, records.substr(100, 294), 7}}},
        // A length no multiple of the distance: the bytes past the last whole record stay as
        // they are (acefile fails on it; no writer is known to make it).
        {"a delta tail", 2, {{1, records.substr(0, 300), 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ace_writer writer;
        written_member member{"M.BIN", all_of(c.blocks)};
        member.type = c.type;
        member.blocks = c.blocks;
        writer.add(member);
        const std::string archive = writer.archive();
        keep_sample(c.what, archive);
        unpacked result;
        unpack(archive, result);
        EXPECT_TRUE(result.report.failed.empty() && result.report.archive.empty())
            << (result.report.failed.empty() ? "" : result.report.failed.front());
        EXPECT_EQ(result.output.files["M.BIN"], member.bytes);
    }
}

TEST(ace_modes, damaged_streams_fail_their_member) {
    ace_writer writer;
    written_member member{"M.BIN", "abcdef"};
    member.type = 1;
    member.blocks = {{0, "abc"}, {2, "def", 0, 1}};  // a mode code in an ACE 1.0 member
    writer.add(member);
    const std::string mode_in_ace10 = writer.archive();
    struct damage {
        const char* what;
        std::string archive;
        const char* said;
    };
    std::vector<damage> cases{{"a mode code in ACE 1.0", mode_in_ace10, "mode code"}};
    for (std::size_t at : {0u, 5u, 40u}) {
        std::string noise = mode_in_ace10;
        for (std::size_t i = writer.data_offsets().front() + at; i < noise.size(); ++i)
            noise[i] = static_cast<char>(i * 37 + 11);
        cases.push_back({"noise in the data", noise, "M.BIN"});
    }
    // Sound comes in groups of four bytes: two more would need a block of fewer.
    ace_writer sound;
    written_member odd{"M.BIN", ""};
    odd.type = 2;
    odd.raw_packed = testing::random_sound_member(3, 4000, 1).packed;
    odd.raw_size = 4002;
    sound.add(odd);
    cases.push_back({"sound of a size no multiple of 4", sound.archive(), "fewer than 4 bytes"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unpacked result;
        unpack(c.archive, result);
        ASSERT_EQ(result.report.failed.size(), 1u);
        EXPECT_NE(result.report.failed.front().find(c.said), std::string::npos)
            << result.report.failed.front();
        EXPECT_TRUE(result.output.files.empty());
    }
}

}  // namespace
}  // namespace archive::ace

namespace archive::ace {
namespace {

// Sound and picture blocks of random codes, in every sound layout and in pictures of one and
// of several planes (a width no multiple of them): each member's CRC-32 is that of the bytes
// acefile (the BSD-licensed Python reader) decodes from the same data, so our decoder must make
// the same bytes.
TEST(ace_modes, sound_and_picture_blocks_decode_as_the_python_reader_decodes_them) {
    const struct {
        const char* what;
        testing::random_mode_member member;
        std::uint32_t crc;
    } cases[] = {
        {"8-bit sound", testing::random_sound_member(3, 4000, 1), 0x9d1b41df},
        {"16-bit sound", testing::random_sound_member(4, 4000, 2), 0x7eb9f4a1},
        {"32-bit sound, first layout", testing::random_sound_member(5, 4000, 3), 0xbce0eade},
        {"32-bit sound, second layout", testing::random_sound_member(6, 4000, 4), 0x2423607b},
        {"picture of one plane", testing::random_picture_member(40, 1, 12, 5), 0x4d4f7b1e},
        {"picture of three planes", testing::random_picture_member(50, 3, 10, 6), 0xe9efb2f9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ace_writer writer;
        written_member member{"M.BIN", ""};
        member.type = 2;
        member.raw_packed = c.member.packed;
        member.raw_size = c.member.size;
        member.raw_crc = c.crc;
        writer.add(member);
        const std::string archive = writer.archive();
        keep_sample(c.what, archive);
        unpacked result;
        unpack(archive, result);
        EXPECT_TRUE(result.report.failed.empty() && result.report.archive.empty())
            << (result.report.failed.empty() ? "" : result.report.failed.front());
        EXPECT_EQ(result.output.files["M.BIN"].size(), c.member.size);
    }
}

}  // namespace
}  // namespace archive::ace
