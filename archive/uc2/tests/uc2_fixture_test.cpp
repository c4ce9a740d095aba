// Archives UltraCompressor II itself wrote. unarc-rs's samples, one per compression level: each
// holds that repository's LICENSE, which must come out byte for byte with its stored check.
// Those made here by UC2's own sources (uc2/make_fixtures.sh): folders, a delta-coded sound,
// versions of a file, and damage protection, read whole and past damaged sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "archive/tests/recording_report.h"
#include "archive/uc2/tests/uc2_test_output.h"
#include "archive/uc2/uc2_reader.h"
#include "test_support/files.h"

namespace uc2_tests {
namespace {

using bytes = std::vector<std::uint8_t>;

const std::filesystem::path fixtures = ZOKI_FIXTURE_DIRECTORY;

struct unpacked {
    header_output output;
    archive::test_helpers::recording_report report;
};

void unpack(const bytes& archive, unpacked& result) {
    ASSERT_EQ(archive::uc2::detect_uc2(archive, archive.size()), archive::detection::archive);
    const archive::decoding::memory_input input(archive);
    archive::uc2::extract_uc2_from(input, {}, result.output, result.report);
}

struct level_case {
    const char* file;
    const char* method;
};

class uc2_levels : public testing::TestWithParam<level_case> {};

TEST_P(uc2_levels, unpack_the_license_with_its_header) {
    unpacked result;
    unpack(test_support::read_bytes(fixtures / "uc2" / GetParam().file), result);
    EXPECT_TRUE(result.report.archive.empty()) << result.report.archive.front();
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    ASSERT_EQ(result.output.members.files.size(), 1u);
    EXPECT_EQ(result.output.members.files["LICENSE"],
              test_support::read_file(fixtures / "LICENSE.unarc-rs.txt"));
    ASSERT_EQ(result.output.headers.size(), 1u);
    const told_header& header = result.output.headers[0];
    EXPECT_EQ(header.name, "LICENSE");
    EXPECT_EQ(header.size, 11357u);
    EXPECT_LT(header.packed_size, 4000u);
    EXPECT_EQ(header.method, GetParam().method);
    EXPECT_TRUE(header.crc.has_value());
    EXPECT_TRUE(header.dos_date_time.has_value());
}

INSTANTIATE_TEST_SUITE_P(unarc_rs, uc2_levels,
                         testing::Values(level_case{"fast.uc2", "method 2"},
                                         level_case{"normal.uc2", "method 3"},
                                         level_case{"tight.uc2", "method 4"},
                                         level_case{"stight.uc2", "method 5"}),
                         [](const auto& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

// The files of uc2/tree, by the names the reader gives them.
std::map<std::string, std::string> tree_files() {
    std::map<std::string, std::string> files;
    for (const char* name :
         {"EMPTY.DAT", "HELLO.TXT", "SOUND.WAV", "DOCS/NUMBERS.TXT", "DOCS/OLD/NOISE.BIN"}) {
        std::string archive_name = name;
        std::replace(archive_name.begin(), archive_name.end(), '/', '\\');
        files[archive_name] = test_support::read_file(fixtures / "uc2" / "tree" / name);
    }
    return files;
}

// The members' names and sizes, and whether each matches the tree's, for a short message.
std::string summary(const std::map<std::string, std::string>& files) {
    const auto tree = tree_files();
    std::string text;
    for (const auto& [name, content] : files) {
        const auto found = tree.find(name);
        text += name + " " + std::to_string(content.size()) +
                (found != tree.end() && found->second == content ? " same; " : " differs; ");
    }
    return text;
}

bytes protected_archive() {
    return test_support::read_bytes(fixtures / "uc2" / "protected.uc2");
}

TEST(uc2_made_by_uc2, a_tree_with_folders_and_a_delta_coded_sound) {
    unpacked result;
    unpack(test_support::read_bytes(fixtures / "uc2" / "tree.uc2"), result);
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    EXPECT_TRUE(result.output.members.files == tree_files())
        << summary(result.output.members.files);
    EXPECT_EQ(result.output.members.directories, (std::vector<std::string>{"DOCS", "DOCS\\OLD"}));
    const auto sound = std::find_if(result.output.headers.begin(), result.output.headers.end(),
                                    [](const told_header& h) { return h.name == "SOUND.WAV"; });
    ASSERT_NE(sound, result.output.headers.end());
    EXPECT_EQ(sound->method, "method 33");  // delta over 4 bytes: 16-bit stereo
}

TEST(uc2_made_by_uc2, versions_of_a_file_newest_under_its_name) {
    unpacked result;
    unpack(test_support::read_bytes(fixtures / "uc2" / "versions.uc2"), result);
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    EXPECT_EQ(result.output.members.files,
              (std::map<std::string, std::string>{{"KEEP.TXT", "stays\r\n"},
                                                  {"NOTES.TXT", "third version\r\n"},
                                                  {"NOTES.TXT;1", "second version, longer\r\n"},
                                                  {"NOTES.TXT;2", "first version\r\n"}}));
}

struct damage_case {
    const char* name;
    std::vector<std::size_t> flipped;  // bytes turned over
    std::vector<std::string> notes;
    bool whole;  // every member comes out
};

class uc2_protection : public testing::TestWithParam<damage_case> {};

TEST_P(uc2_protection, reads_past_what_its_records_rebuild) {
    bytes archive = protected_archive();
    for (const std::size_t at : GetParam().flipped) archive[at] ^= 0xFF;
    unpacked result;
    unpack(archive, result);
    EXPECT_EQ(result.report.notes, GetParam().notes);
    if (GetParam().whole) {
        EXPECT_TRUE(result.report.archive.empty()) << result.report.archive.front();
        EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
        EXPECT_TRUE(result.output.members.files == tree_files())
            << summary(result.output.members.files);
    } else {
        EXPECT_FALSE(result.report.archive.empty() && result.report.failed.empty());
        const auto tree = tree_files();
        for (const auto& [name, content] : result.output.members.files)
            EXPECT_TRUE(tree.contains(name) && tree.at(name) == content) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    damage, uc2_protection,
    testing::Values(
        damage_case{"none", {}, {}, true},
        damage_case{"one_sector",
                    {5000, 5001, 5100},
                    {"damage protection: sector 10 damaged, rebuilt from the archive's recovery "
                     "records"},
                    true},
        damage_case{"the_directory_check_in_the_header",
                    {22},
                    {"damage protection: sector 1 damaged, rebuilt from the archive's recovery "
                     "records"},
                    true},
        damage_case{"the_directory",
                    {31900},
                    {"damage protection: sector 63 damaged, rebuilt from the archive's recovery "
                     "records"},
                    true},
        damage_case{"the_parity_alone", {32300}, {}, true},
        damage_case{"two_sectors_of_one_class",
                    {5000, 9000},
                    {"damage protection: sectors 10 and 18 damaged beyond what the recovery "
                     "records rebuild"},
                    false},
        damage_case{"the_sector_checks",
                    {32800},
                    {"the archive is damage protected, but its recovery records are damaged: "
                     "they are not used"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uc2_tests
