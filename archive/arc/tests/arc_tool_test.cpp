// The machine's real extractor under the names "8" (ARC) and "7" (PAK), run as ZOKI's lines run
// them ("8 S T", "7 x /i S T") with drive C: in a temporary folder: members land in the target
// with their folders, bad ones are reported and left out, nothing escapes the target.
#include <gtest/gtest.h>

#include <ctime>

#include "archive/arc/tests/arc_test_encoders.h"

namespace arc_tests {
namespace {

using test_support::run_tool;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}

bytes joined(std::initializer_list<bytes> parts) {
    bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

bytes record(std::uint8_t type, std::uint16_t member, const std::string& data) {
    bytes out{0xFE, type, static_cast<std::uint8_t>(member),
              static_cast<std::uint8_t>(member >> 8)};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(arc_tool, eight_unpacks_an_archive_made_by_arc) {
    if (!have_program("arc")) GTEST_SKIP() << "Debian's arc is not installed";
    temporary_folder c_drive;
    std::map<std::string, bytes> sources = {
        {"RUNS.TXT", bytes(30, 'r')},
        {"WORDS.TXT", text(std::string(4000, 'w') + " words and more words and more words")},
        {"EMPTY.DAT", bytes{}},
    };
    std::string names;
    for (const auto& [name, content] : sources) {
        write_file(c_drive.path() / name, content);
        names += " " + name;
    }
    // An even second: DOS times are kept in two-second steps.
    ASSERT_TRUE(run_in(c_drive.path(), "touch -d '2003-04-05 06:07:08'" + names));
    ASSERT_TRUE(run_in(c_drive.path(), "arc a T.ARC" + names));
    auto result = run_tool("8", {"T.ARC", "OUT"}, c_drive.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    for (const auto& [name, content] : sources) {
        EXPECT_EQ(read_file(c_drive.path() / "OUT" / name), content) << name;
        EXPECT_EQ(count_of(result.output, "Extracting: " + name), 1u) << result.output;
        EXPECT_EQ(test_support::modification_time(c_drive.path() / "OUT" / name),
                  test_support::modification_time(c_drive.path() / name))
            << name << ": the stored date and time are kept";
    }
}

TEST(arc_tool, seven_applies_folders_refuses_escapes_and_reports_damage) {
    temporary_folder root;  // drive C: is a folder inside, so an escape would land in `root`
    std::filesystem::create_directory(root.path() / "C");
    struct {
        std::filesystem::path folder;
        const std::filesystem::path& path() const { return folder; }
    } c_drive{root.path() / "C"};
    bytes one = text("first member\r\n"), two = text(std::string(3000, 'd') + " distilled");
    bytes three = text("tries to leave the target"), four = text("damaged");
    bytes bad_crc = member_header(2, "FOUR.TXT", 7, crc16_of(four) ^ 0x1234, 7);
    bytes archive = joined(
        {arc_member(2, "ONE.TXT", one, one), arc_member(11, "TWO.TXT", distill_encode(two), two),
         arc_member(10, "THREE.TXT", crush_encode(three), three), bad_crc, four, end_marker(),
         record(3, 2, "DOCS\\"), record(3, 3, "..\\..\\ESCAPE\\"), bytes{0xFE, 0x00}});
    write_file(c_drive.path() / "T.PAK", archive);
    auto result = run_tool("7", {"x", "/i", "T.PAK", "OUT"}, c_drive.path());
    EXPECT_NE(result.exit_code, 0) << result.output;
    EXPECT_EQ(read_file(c_drive.path() / "OUT" / "ONE.TXT"), one);
    std::tm stored{};  // the test headers' date and time: 1 Sep 2026, 10:00, local time
    stored.tm_year = 126, stored.tm_mon = 8, stored.tm_mday = 1, stored.tm_hour = 10;
    stored.tm_isdst = -1;
    EXPECT_EQ(test_support::modification_time(c_drive.path() / "OUT" / "ONE.TXT"),
              static_cast<long long>(std::mktime(&stored)));
    EXPECT_EQ(read_file(c_drive.path() / "OUT" / "DOCS" / "TWO.TXT"), two);
    EXPECT_FALSE(std::filesystem::exists(c_drive.path() / "OUT" / "FOUR.TXT"));
    EXPECT_NE(result.output.find("FOUR.TXT - CRC error"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("THREE.TXT"), std::string::npos) << result.output;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
        EXPECT_NE(entry.path().filename(), "ESCAPE") << entry.path();
}

}  // namespace
}  // namespace arc_tests
