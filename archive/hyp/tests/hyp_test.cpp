// The Hyper reader: the samples Hyper wrote unpack to the files they hold (a licence text
// packed; three short ones, stored, packed and stored); a sample whose packed data does not match
// its checksum fails; archives made here cover names and the header's fields; damaged, hostile
// and cut archives fail with a message and leave nothing of a bad member.
#include <gtest/gtest.h>

#include <bit>

#include "archive/hyp/hyp_reader.h"
#include "test_support/machine_tools.h"
#include "test_support/reader_run.h"

namespace archive::hyp {
namespace {

using test_support::reader_run;

std::string fixture(const std::string& name) {
    return test_support::read_file(test_support::fixture_directory() / "hyp" / name);
}

std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::uint32_t checksum(const std::string& data) {
    std::uint32_t sum = 0;
    for (const char c : data) sum = std::rotl(sum + static_cast<std::uint8_t>(c), 1);
    return sum;
}

std::string stored(const std::string& name, const std::string& data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    return std::string("\x1AST\x25", 4) + le32(size) + le32(size) + le32(0x58B18A78) +
           le32(checksum(data)) + "\x20" + static_cast<char>(name.size()) + name + data;
}

// The sample's member with its packed data changed and its checksum made to match again, so
// that the decoder sees the change.
std::string repacked(std::string archive, std::size_t at, const std::string& patch) {
    const std::size_t data_at = 22 + static_cast<std::uint8_t>(archive[21]);
    archive.replace(data_at + at, patch.size(), patch);
    archive.replace(16, 4, le32(checksum(archive.substr(data_at))));
    return archive;
}

reader_run run_on(const std::string& bytes, bool keep_folders = true) {
    reader_run run;
    test_support::run_reader(extract_hyp, bytes, run, keep_folders, "TEST.HYP");
    return run;
}

TEST(hyp_reader, the_samples_unpack_to_the_files_they_hold) {
    const std::string text =
        test_support::read_file(test_support::fixture_directory() / "LICENSE.unarc-rs.txt");
    ASSERT_FALSE(text.empty());
    const auto licence = run_on(fixture("license.hyp"));
    EXPECT_TRUE(licence.failures().empty()) << testing::PrintToString(licence.failures());
    ASSERT_EQ(licence.output.kept.files.count("LICENSE"), 1u);
    EXPECT_EQ(licence.output.kept.files.at("LICENSE"), text);
    ASSERT_EQ(licence.output.described.size(), 1u);
    EXPECT_EQ(licence.output.described[0].method, "HP");
    EXPECT_EQ(licence.output.described[0].size, text.size());
    EXPECT_EQ(licence.output.described[0].attributes, 0x20);
    EXPECT_FALSE(licence.output.described[0].crc);  // Hyper's checksum is of the packed data

    const auto three = run_on(fixture("stored.hyp"));
    EXPECT_TRUE(three.failures().empty()) << testing::PrintToString(three.failures());
    const std::map<std::string, std::string> expected = {
        {"A", "a\r\n"}, {"B", std::string(12, 'a') + "\r\n"}, {"C", "aa\r\n"}};
    EXPECT_EQ(three.output.kept.files, expected);
    ASSERT_EQ(three.output.described.size(), 3u);
    EXPECT_EQ(three.output.described[1].method, "HP");
    EXPECT_EQ(three.output.described[0].dos_date_time, 0x58B18A78u);  // 17 May 2024, 17:19:48

    const auto bad = run_on(fixture("invalid.hyp"));
    EXPECT_EQ(bad.failures(), std::vector<std::string>{"A: checksum error (of its packed data)"});
    EXPECT_TRUE(bad.output.kept.files.empty());
}

TEST(hyp_reader, names_with_folders) {
    const std::string two = stored("DIR\\A.TXT", "abc") + stored("B.TXT", "abc");
    const auto run = run_on(two);
    EXPECT_TRUE(run.failures().empty());
    EXPECT_EQ(run.output.kept.files.at("DIR\\A.TXT"), "abc");
    const auto flat = run_on(two, false);
    EXPECT_EQ(flat.output.kept.files.count("A.TXT"), 1u);
    EXPECT_EQ(flat.output.kept.files.count("B.TXT"), 1u);
}

TEST(hyp_reader, damaged_and_hostile_archives_fail_with_a_message) {
    const std::string packed = fixture("license.hyp");
    ASSERT_FALSE(packed.empty());
    const auto with = [](std::string bytes, std::size_t at, std::string patch) {
        bytes.replace(at, patch.size(), patch);
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
        const char* failure;
    } cases[] = {
        {"declared one byte short", with(packed, 8, le32(11356)),
         "LICENSE: damaged: longer than its header declares"},
        {"declared one byte long", with(packed, 8, le32(11358)),
         "LICENSE: damaged: shorter than its header declares"},
        {"packed data changed", repacked(packed, 300, std::string(40, '\x55')), nullptr},
        {"packed data of ones", repacked(packed, 0, std::string(200, '\xFF')), nullptr},
        {"packed data of zeros", repacked(packed, 0, std::string(200, '\0')), nullptr},
        {"an unknown method", with(stored("A", "abc"), 1, "XX"), "not a HYP archive"},
        {"bytes after the last member", stored("A", "abc") + "junk",
         "unknown bytes after the end of the archive at offset 26"},
        {"a name cut", stored("LONGNAME", "").substr(0, 25),
         "the archive ends inside a member header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = run_on(c.bytes);
        const auto failures = run.failures();
        ASSERT_FALSE(failures.empty());
        if (c.failure) {
            EXPECT_EQ(failures, std::vector<std::string>{c.failure});
        }
        EXPECT_FALSE(run.output.kept.overran_declared_size);
        EXPECT_EQ(run.output.kept.files.count("LICENSE"), 0u);
    }
}

// Hyper writes no end mark: a cut where a member starts is an archive of fewer members. Any other
// cut fails, and the member cut into is never kept.
TEST(hyp_reader, every_cut_inside_a_member_fails) {
    const std::string three = fixture("stored.hyp");
    const std::set<std::size_t> member_starts = {0x1A, 0x3B};
    for (const std::string& whole : {fixture("license.hyp"), three}) {
        ASSERT_FALSE(whole.empty());
        for (std::size_t cut = 1; cut < whole.size();
             cut += cut < 64 || whole.size() - cut < 64 ? 1 : 97) {
            SCOPED_TRACE(cut);
            const auto run = run_on(whole.substr(0, cut));
            const bool between = whole == three && member_starts.count(cut) != 0;
            EXPECT_EQ(run.failures().empty(), between) << testing::PrintToString(run.failures());
            EXPECT_EQ(run.output.kept.files.count("LICENSE"), 0u);
            if (whole == three) {
                EXPECT_EQ(run.output.kept.files.size(), cut < 0x1A ? 0u : cut < 0x3B ? 1u : 2u);
            }
        }
    }
}

TEST(hyp_reader, detection_needs_a_member_header_that_holds) {
    const auto of = [](const std::string& s) {
        return detect_hyp({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, s.size());
    };
    EXPECT_EQ(of(fixture("license.hyp")), archive::detection::archive);
    EXPECT_EQ(of(stored("A", "abc")), archive::detection::archive);
    EXPECT_EQ(of("\x1AST a text that starts with an end-of-file byte and 'ST'"),
              archive::detection::none);
    EXPECT_EQ(of(fixture("license.hyp").substr(0, 300)), archive::detection::none);
}

}  // namespace
}  // namespace archive::hyp
