// Tool "6" on RAR 5 archives: every member, stored ones included, is checked against the CRC-32
// or BLAKE2sp its header stores, and a volume set that lacks a volume names it. The archives
// are the public fixtures with a byte changed, and stored archives written here.
#include <gtest/gtest.h>

#include "archive/decoding/crc.h"
#include "archive/rar/tests/rar5_test_headers.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

using namespace std::string_literals;

using archive::test_helpers::rar5_header;
using archive::test_helpers::u32;
using archive::test_helpers::vint;

struct stored_member {
    std::string name;
    std::string data;      // what the archive holds
    std::string crc_of;    // the data whose CRC-32 the header stores; none when empty
    std::string blake2sp;  // the BLAKE2sp (32 bytes) the header stores; none when empty
};

// A RAR 5 archive of stored members (method 0), as RAR writes them.
std::string rar5_archive(const std::vector<stored_member>& members) {
    std::string archive = "Rar!\x1A\x07\x01\x00"s;
    archive += rar5_header(vint(1) + vint(0) + vint(0));  // main header, not a volume
    for (const auto& member : members) {
        const std::string extra = member.blake2sp.empty() ? "" : [&] {
            const std::string record = vint(2) + vint(0) + member.blake2sp;
            return vint(record.size()) + record;
        }();
        std::string body = vint(2) + vint(2 | (extra.empty() ? 0 : 1));
        if (!extra.empty()) body += vint(extra.size());
        body += vint(member.data.size());
        body += vint(member.crc_of.empty() ? 0 : 4) + vint(member.data.size()) + vint(0x20);
        if (!member.crc_of.empty()) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(member.crc_of.data());
            body += u32(archive::decoding::crc32_update(0, {bytes, member.crc_of.size()}));
        }
        body += vint(0) + vint(0) + vint(member.name.size()) + member.name + extra;
        archive += rar5_header(body) + member.data;
    }
    return archive + rar5_header(vint(5) + vint(0) + vint(0));
}

std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST(rar5_tool, a_changed_byte_of_a_stored_member_in_a_fixture_is_a_crc_error) {
    const auto source = fixture_directory() / "rar/rar5-subdirs.rar";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no fixture " << source;
    temporary_folder c;
    std::string archive = read_file(source);
    const auto at = archive.find("file2\n");  // sub/dir2/file2.txt, stored
    ASSERT_NE(at, std::string::npos);
    archive[at] ^= 0x01;
    write_file(c / "BAD.RAR", archive);
    const auto result = run_tool("6", {"x", "BAD.RAR", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("Error: sub\\dir2\\file2.txt - CRC error"), std::string::npos)
        << result.output;
    EXPECT_FALSE(std::filesystem::exists(c / "OUT/sub/dir2/file2.txt"));
    EXPECT_TRUE(std::filesystem::exists(c / "OUT/sub/dir1/file1.txt"));
}

TEST(rar5_tool, stored_members_are_checked_by_their_crc_or_blake2sp) {
    const std::string text = "a stored member checked by its CRC-32\r\n";
    std::string long_text;  // over 512 bytes, so that every one of BLAKE2sp's 8 leaves has some
    while (long_text.size() < 1760) long_text += "stored member checked by its BLAKE2sp hash\n";
    // BLAKE2sp of long_text, from Python's hashlib.blake2s in tree mode (fanout 8, depth 2).
    const std::string hash =
        from_hex("61731e48777069a5277a0513152f99d58362bdbb5525592531b0601fd14cb5bc");
    std::string changed = long_text;
    changed[1000] ^= 0x20;
    struct rar5_case {
        const char* what;
        stored_member member;
        const char* problem;  // nullptr: extracted
    };
    const std::vector<rar5_case> cases = {
        {"CRC-32 that matches", {"A.TXT", text, text, ""}, nullptr},
        {"CRC-32 of other bytes", {"A.TXT", text, text + "!", ""}, "CRC error"},
        {"BLAKE2sp that matches", {"B.TXT", long_text, "", hash}, nullptr},
        {"BLAKE2sp of other bytes", {"B.TXT", changed, "", hash}, "BLAKE2sp hash error"},
        {"both, the data changed", {"C.TXT", changed, long_text, hash}, "CRC error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temporary_folder drive;
        write_file(drive / "T.RAR", rar5_archive({c.member, {"OK.TXT", "fine", "fine", ""}}));
        const auto result = run_tool("6", {"x", "T.RAR", "OUT"}, drive.path());
        EXPECT_EQ(read_file(drive / "OUT/OK.TXT"), "fine") << result.output;
        if (!c.problem) {
            EXPECT_EQ(result.exit_code, 0) << result.output;
            EXPECT_EQ(read_file(drive / "OUT" / c.member.name), c.member.data);
        } else {
            EXPECT_EQ(result.exit_code, 1) << result.output;
            EXPECT_NE(result.output.find(c.member.name + " - " + c.problem), std::string::npos)
                << result.output;
            EXPECT_FALSE(std::filesystem::exists(drive / "OUT" / c.member.name));
        }
    }
}

TEST(rar5_tool, a_volume_set_without_a_volume_names_it) {
    const auto rar = fixture_directory() / "rar";
    if (!std::filesystem::exists(rar / "rar5-vols.part03.rar")) GTEST_SKIP() << "no fixtures";
    for (const int present : {1, 2}) {
        temporary_folder c;
        for (int part = 1; part <= present; ++part) {
            const std::string name = "rar5-vols.part0" + std::to_string(part) + ".rar";
            write_file(c / name, read_file(rar / name));
        }
        const auto result =
            run_tool("6", {"x", (c / "rar5-vols.part01.rar").string(), "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        const std::string missing = "rar5-vols.part0" + std::to_string(present + 1) + ".rar";
        EXPECT_NE(result.output.find("volume " + missing + " is missing"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("Error: vols\\bigfile.txt - is cut short: its next volume " +
                                     missing + " is missing"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("extraction stopped"), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(c / "OUT/vols/bigfile.txt"));
    }
}

// Compressed members with a byte of their data changed: the member is named, nothing of it is
// written, the members before it (and, in a solid stream, none after it) are extracted.
TEST(rar5_tool, a_changed_byte_of_compressed_data_fails_its_member) {
    struct damage_case {
        std::string fixture;
        std::size_t at_percent;         // where the byte is changed, of the archive's size
        std::string error;              // the line the tool prints
        std::string bad;                // what must not be written
        std::vector<std::string> good;  // what must be
    };
    const std::vector<damage_case> cases = {
        // A literal of a solid stream's last member (JPEG data), through its E8 filter's block.
        {"Rar5.solid.rar",
         50,
         "Error: jpg\\test.jpg - CRC error",
         "jpg/test.jpg",
         {"exe/test.exe"}},
        {"la5_compressed.rar", 50, "Error: test.bin - CRC error", "test.bin", {}},
        // Inside a member of ARM code run through the ARM filter.
        {"la5_arm.rar", 33, "Error: elf-Linux-ARMv7-ls - ", "elf-Linux-ARMv7-ls", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.fixture);
        const auto source = fixture_directory() / "rar" / test.fixture;
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "no fixture " << source;
        temporary_folder c;
        std::string archive = read_file(source);
        archive[archive.size() * test.at_percent / 100] ^= test.at_percent == 33 ? 0x01 : 0x10;
        write_file(c / "BAD.RAR", archive);
        const auto result = run_tool("6", {"x", "BAD.RAR", "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_NE(result.output.find(test.error), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(c / "OUT" / test.bad));
        for (const auto& name : test.good) EXPECT_TRUE(std::filesystem::exists(c / "OUT" / name));
    }
}

// A member split across volumes: each part that goes on in the next volume carries the CRC-32
// of its own packed bytes, so a changed byte names the volume it is in.
TEST(rar5_tool, a_changed_byte_in_a_part_of_a_split_member_names_its_volume) {
    const auto rar = fixture_directory() / "rar";
    if (!std::filesystem::exists(rar / "rar5-vols.part03.rar")) GTEST_SKIP() << "no fixtures";
    temporary_folder c;
    for (int part = 1; part <= 3; ++part) {
        const std::string name = "rar5-vols.part0" + std::to_string(part) + ".rar";
        std::string volume = read_file(rar / name);
        if (part == 2) volume[50000] ^= 0x01;  // inside vols/bigfile.txt's second part
        write_file(c / name, volume);
    }
    const auto result =
        run_tool("6", {"x", (c / "rar5-vols.part01.rar").string(), "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(
        result.output.find(
            "Error: vols\\bigfile.txt - CRC error in its part in volume rar5-vols.part02.rar"),
        std::string::npos)
        << result.output;
    EXPECT_FALSE(std::filesystem::exists(c / "OUT/vols/bigfile.txt"));
    EXPECT_TRUE(std::filesystem::exists(c / "OUT/vols/smallfile.txt"));
}

}  // namespace
}  // namespace archive::test_helpers
