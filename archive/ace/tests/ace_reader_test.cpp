// The reader on the ACE fixtures (ACE 1.0's LZ77, ACE 2.0's blocked method, a solid volume set
// of three), on archives the tests' writer makes (stored members, folders, comments, encrypted
// members, volumes), and on damaged and cut ones.
#include "archive/ace/ace_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/ace/ace_headers.h"
#include "archive/ace/tests/ace_stream_writer.h"
#include "archive/decoding/test_outputs.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"

namespace archive::ace {
namespace {

using archive::decoding::memory_output;
using archive::test_helpers::recording_report;
using testing::ace_writer;
using testing::written_member;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct read_result {
    memory_output output;
    recording_report report;
    std::size_t failures() const { return report.failed.size() + report.archive.size(); }
    std::string text() const {
        std::string all;
        for (const auto* lines : {&report.failed, &report.archive, &report.notes})
            for (const auto& line : *lines) all += line + "\n";
        return all;
    }
};

void read_volumes(const std::vector<std::string>& volumes, read_result& result) {
    std::vector<std::span<const std::uint8_t>> spans;
    for (const auto& volume : volumes) spans.push_back(bytes_of(volume));
    memory_volumes source(spans);
    extract_ace_volumes(source, result.output, result.report);
}

std::string fixture(const std::string& name) {
    return test_support::read_file(test_support::fixture_directory() / "ace" / name);
}

TEST(ace_reader, unpacks_the_fixtures_to_their_originals) {
    const std::string license =
        test_support::read_file(test_support::fixture_directory() / "LICENSE.unarc-rs.txt");
    const struct {
        std::vector<std::string> volumes;
        std::string member;
        std::size_t size;
        std::string original;  // empty: the stored CRC-32 is the check
    } cases[] = {
        {{"license1.ace"}, "LICENSE", 11357, license},
        {{"license2.ace"}, "LICENSE", 11357, license},
        {{"unarc.ace", "unarc.c00", "unarc.c01"}, "UNARC", 4007168, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volumes.front());
        std::vector<std::string> volumes;
        for (const auto& name : c.volumes) volumes.push_back(fixture(name));
        read_result result;
        read_volumes(volumes, result);
        EXPECT_EQ(result.failures(), 0u) << result.text();
        ASSERT_EQ(result.output.files.count(c.member), 1u) << result.text();
        EXPECT_EQ(result.output.files[c.member].size(), c.size);
        if (!c.original.empty()) {
            EXPECT_EQ(result.output.files[c.member], c.original);
        }
    }
}

TEST(ace_reader, a_set_without_its_last_volume_names_it) {
    read_result result;
    read_volumes({fixture("unarc.ace"), fixture("unarc.c00")}, result);
    EXPECT_TRUE(result.output.files.empty());
    EXPECT_NE(result.text().find("MEMORY.C01 is missing"), std::string::npos) << result.text();
}

TEST(ace_reader, members_split_across_written_volumes) {
    ace_writer writer;
    std::string text;
    for (int i = 0; text.size() < 1000; ++i) text += std::to_string(i) + " ";
    writer.add({"SPLIT.TXT", text});
    writer.add({"NEXT.TXT", "next"});
    const auto volumes = writer.volumes(300);
    ASSERT_EQ(volumes.size(), 4u);
    const struct {
        const char* what;
        std::vector<std::string> volumes;
        const char* said;  // nullptr: all is read
    } cases[] = {
        {"every volume", volumes, nullptr},
        {"the third missing", {volumes[0], volumes[1]}, "MEMORY.C01 is missing"},
        {"the second twice", {volumes[0], volumes[1], volumes[1]}, "SPLIT.TXT: is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        read_result result;
        read_volumes(c.volumes, result);
        if (!c.said) {
            EXPECT_EQ(result.failures(), 0u) << result.text();
            EXPECT_EQ(result.output.files["SPLIT.TXT"], text);
            EXPECT_EQ(result.output.files["NEXT.TXT"], "next");
        } else {
            EXPECT_NE(result.text().find(c.said), std::string::npos) << result.text();
            EXPECT_EQ(result.output.files.count("SPLIT.TXT"), 0u);
        }
    }
}

TEST(ace_reader, written_archives_unpack_with_their_headers) {
    ace_writer writer;
    writer.comment = "made for the tests, made for the tests, made for them";
    writer.add({"DOCS", "", true});
    writer.add({"DOCS\\A.TXT", "alpha alpha alpha", false, "first, first and firstly"});
    writer.add({"EMPTY.DAT", "", false});
    writer.add({"B.BIN", std::string(3000, 'b'), false});
    read_result result;
    read_volumes({writer.archive()}, result);
    EXPECT_EQ(result.failures(), 0u) << result.text();
    EXPECT_EQ(result.output.directories, std::vector<std::string>{"DOCS"});
    EXPECT_EQ(result.output.files["DOCS\\A.TXT"], "alpha alpha alpha");
    EXPECT_EQ(result.output.files["EMPTY.DAT"], "");
    EXPECT_EQ(result.output.files["B.BIN"], std::string(3000, 'b'));
    // Comments packed with copies as ACE packs them (acefile reads them the same).
    EXPECT_NE(
        result.text().find("Comment: made for the tests, made for the tests, made for them\n"),
        std::string::npos)
        << result.text();
    EXPECT_NE(result.text().find("DOCS\\A.TXT: first, first and firstly\n"), std::string::npos);
}

TEST(ace_reader, solid_members_match_into_the_ones_before_them) {
    const struct {
        const char* what;
        bool solid;
        bool first_encrypted;
        std::vector<std::string> files;  // the members written
        const char* said;                // why the second member failed, if it did
    } cases[] = {
        {"solid", true, false, {"ONE.TXT", "THREE.TXT", "TWO.TXT"}, nullptr},
        {"not solid", false, false, {"ONE.TXT", "THREE.TXT"}, "reaches before the start"},
        {"solid, the first encrypted", true, true, {}, "an earlier member of the solid archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ace_writer writer;
        writer.solid = c.solid;
        written_member one{"ONE.TXT", "abcdefgh"};
        one.type = 1;
        one.encrypted = c.first_encrypted;
        written_member two{"TWO.TXT", "cdefgh"};
        two.type = 2;
        two.blocks = {{0, ""}};
        two.blocks[0].matches = {{6, 6}};  // the last six bytes of ONE.TXT
        written_member three{"THREE.TXT", "xyxyxyxy"};
        three.type = 1;
        three.blocks = {{0, "xy"}};
        three.blocks[0].matches = {{2, 6}};
        for (auto* member : {&one, &two, &three}) writer.add(*member);
        read_result result;
        read_volumes({writer.archive()}, result);
        std::vector<std::string> written;
        for (const auto& [name, bytes] : result.output.files) {
            written.push_back(name);
            EXPECT_EQ(bytes, name == "ONE.TXT"   ? one.bytes
                             : name == "TWO.TXT" ? two.bytes
                                                 : three.bytes);
        }
        EXPECT_EQ(written, c.files) << result.text();
        if (c.said) {
            EXPECT_NE(result.text().find(c.said), std::string::npos) << result.text();
        }
    }
}

TEST(ace_reader, refuses_encrypted_members_by_name_and_writes_nothing_of_them) {
    ace_writer writer;
    writer.add({"OPEN.TXT", "open", false});
    written_member locked{"LOCKED.TXT", "secret", false};
    locked.encrypted = true;
    writer.add(locked);
    read_result result;
    read_volumes({writer.archive()}, result);
    EXPECT_EQ(result.output.files.count("LOCKED.TXT"), 0u);
    EXPECT_TRUE(result.output.abandoned.empty());
    EXPECT_EQ(result.output.files["OPEN.TXT"], "open");
    EXPECT_NE(result.text().find("LOCKED.TXT: encrypted: not extracted"), std::string::npos)
        << result.text();
}

TEST(ace_reader, damage_fails_the_member_or_the_archive) {
    ace_writer writer;
    writer.add({"ONE.TXT", "one", false});
    writer.add({"TWO.TXT", "two", false});
    const std::string whole = writer.archive();
    const std::size_t second = writer.header_offsets().back();
    struct damage {
        const char* what;
        std::string archive;
        const char* said;
        std::size_t files;
    };
    std::string bad_crc = whole;
    bad_crc[writer.data_offsets().front()] ^= 1;  // the first member's data
    std::string bad_header = whole;
    bad_header[second + 6] ^= 1;
    const damage cases[] = {
        {"a member's data", bad_crc, "ONE.TXT: CRC error", 1},
        {"a header", bad_header, "damaged header (its CRC fails)", 1},
        {"cut inside a header", whole.substr(0, second + 5), "cut short", 1},
        {"cut inside data", whole.substr(0, whole.size() - 1), "TWO.TXT: is cut short", 1},
        {"not an archive", std::string(40, 'x'), "not an ACE archive", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        read_result result;
        read_volumes({c.archive}, result);
        EXPECT_GT(result.failures(), 0u);
        EXPECT_NE(result.text().find(c.said), std::string::npos) << result.text();
        EXPECT_EQ(result.output.files.size(), c.files);
    }
}

TEST(ace_reader, every_cut_of_a_fixture_fails_or_is_a_whole_archive) {
    const std::string whole = fixture("license2.ace");
    for (std::size_t cut = 1; cut < whole.size(); cut += 97) {
        read_result result;
        read_volumes({whole.substr(0, cut)}, result);
        EXPECT_TRUE(result.output.files.empty()) << cut;
        EXPECT_GT(result.failures(), 0u) << cut;
    }
}

TEST(ace_reader, next_volume_names) {
    const struct {
        const char* name;
        const char* next;
    } cases[] = {
        {"GAME.ACE", "GAME.C00"}, {"game.ace", "game.c00"},  {"GAME.C00", "GAME.C01"},
        {"GAME.C09", "GAME.C10"}, {"GAME.C99", "GAME.C100"}, {"GAME.EXE", "GAME.C00"},
    };
    for (const auto& c : cases) EXPECT_EQ(next_volume_name(c.name), c.next) << c.name;
}

TEST(ace_reader, detects_archives_later_volumes_and_self_extractors) {
    const std::string first = fixture("unarc.ace");
    const std::string later = fixture("unarc.c00");
    const std::string program = "MZ" + std::string(3000, '\0') + first;
    EXPECT_EQ(detect_ace(bytes_of(first), first.size()), archive::detection::archive);
    EXPECT_EQ(detect_ace(bytes_of(later), later.size()), archive::detection::later_volume);
    EXPECT_EQ(detect_ace(bytes_of(program), program.size()), archive::detection::none);
    EXPECT_EQ(detect_ace_behind_program(bytes_of(program), program.size()),
              archive::detection::archive);
    read_result result;
    read_volumes({"MZ" + std::string(3000, '\0') + fixture("license2.ace")}, result);
    EXPECT_EQ(result.output.files["LICENSE"].size(), 11357u) << result.text();
    std::string damaged = first;
    damaged[20] ^= 1;
    EXPECT_EQ(detect_ace(bytes_of(damaged), damaged.size()), archive::detection::none);
}

}  // namespace
}  // namespace archive::ace
