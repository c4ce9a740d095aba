// The HA reader: the samples HA itself wrote (one member each, stored, ASC and HSC) unpack to
// the licence text they hold; archives made here cover folders, deleted members and the
// members' header fields; damaged, hostile and cut archives fail with a message and leave
// nothing of a bad member.
#include <gtest/gtest.h>

#include "archive/ha/ha_reader.h"
#include "test_support/machine_tools.h"
#include "test_support/reader_run.h"

namespace archive::ha {
namespace {

using test_support::reader_run;

std::string fixture(const std::string& name) {
    return test_support::read_file(test_support::fixture_directory() / "ha" / name);
}

std::string licence() {
    return test_support::read_file(test_support::fixture_directory() / "LICENSE.unarc-rs.txt");
}

std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// One member as HA writes it, the DOS version's machine data (attributes 0x20) after it.
struct member_spec {
    std::uint8_t kind;  // version << 4 | method
    std::string path, name, data;
    std::uint32_t original, crc;
};

std::string member(const member_spec& m) {
    return std::string(1, static_cast<char>(m.kind)) +
           le32(static_cast<std::uint32_t>(m.data.size())) + le32(m.original) + le32(m.crc) +
           le32(1700000000) + m.path + '\0' + m.name + '\0' + std::string("\x02\x01\x20", 3) +
           m.data;
}

std::string archive_of(unsigned count, const std::string& members) {
    return std::string("HA") + static_cast<char>(count) + static_cast<char>(count >> 8) + members;
}

reader_run run_on(const std::string& bytes, bool keep_folders = true) {
    reader_run run;
    test_support::run_reader(extract_ha, bytes, run, keep_folders, "TEST.HA");
    return run;
}

constexpr std::uint32_t crc_of_abc = 0x352441C2;  // CRC-32 of "abc"

TEST(ha_reader, the_samples_unpack_to_the_licence_they_hold) {
    const struct {
        const char* file;
        const char* method;
    } cases[] = {{"copy.ha", "CPY"}, {"asc.ha", "ASC"}, {"hsc.ha", "HSC"}};
    const std::string text = licence();
    ASSERT_FALSE(text.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = run_on(fixture(c.file));
        EXPECT_TRUE(run.failures().empty()) << ::testing::PrintToString(run.failures());
        ASSERT_EQ(run.output.kept.files.count("license"), 1u);
        EXPECT_EQ(run.output.kept.files.at("license"), text);
        ASSERT_EQ(run.output.described.size(), 1u);
        const auto& d = run.output.described[0];
        EXPECT_EQ(d.method, c.method);
        EXPECT_EQ(d.size, text.size());
        EXPECT_EQ(d.crc, 0x7B5D04BCu);
        EXPECT_EQ(d.attributes, 0x20);
        EXPECT_FALSE(d.dos_date_time);  // HA stores Unix time
        EXPECT_EQ(run.output.kept.times.at("license"), 0x68BB020E);
    }
}

TEST(ha_reader, folders_deleted_members_and_names) {
    const std::string members = member({0x2E, "", "GAMES", "", 0, 0}) +
                                member({0xFF, "", "GONE.TXT", "old", 3, crc_of_abc}) +
                                member({0x20, "GAMES\xFF", "A.TXT", "abc", 3, crc_of_abc}) +
                                member({0x20,
                                        "GAMES\xFF"
                                        "DEEP\xFF",
                                        "B.TXT", "abc", 3, crc_of_abc});
    {
        const auto run = run_on(archive_of(3, members));
        EXPECT_TRUE(run.failures().empty()) << ::testing::PrintToString(run.failures());
        EXPECT_EQ(run.output.kept.directories, std::vector<std::string>{"GAMES"});
        EXPECT_EQ(run.output.kept.files.at("GAMES\\A.TXT"), "abc");
        EXPECT_EQ(run.output.kept.files.at("GAMES\\DEEP\\B.TXT"), "abc");
        EXPECT_EQ(run.output.kept.files.count("GONE.TXT"), 0u);
        ASSERT_EQ(run.output.described.size(), 3u);
        EXPECT_TRUE(run.output.described[0].folder);
    }
    const auto flat = run_on(archive_of(3, members), false);
    EXPECT_TRUE(flat.failures().empty());
    EXPECT_TRUE(flat.output.kept.directories.empty());
    EXPECT_EQ(flat.output.kept.files.size(), 2u);  // both named B.TXT and A.TXT, no folders
    EXPECT_EQ(flat.output.kept.files.at("A.TXT"), "abc");
}

TEST(ha_reader, damaged_and_hostile_archives_fail_with_a_message) {
    std::string asc = fixture("asc.ha");
    ASSERT_FALSE(asc.empty());
    const auto with = [](std::string bytes, std::size_t at, std::string patch) {
        bytes.replace(at, patch.size(), patch);
        return bytes;
    };
    const std::size_t original_at = 9, crc_at = 13, data_at = 34;
    const struct {
        const char* what;
        std::string bytes;
        const char* failure;
    } cases[] = {
        {"a wrong CRC", with(asc, crc_at, le32(0x12345678)), "license: CRC error"},
        {"declared one byte short", with(asc, original_at, le32(11356)),
         "license: damaged: longer than its header declares"},
        {"declared one byte long", with(asc, original_at, le32(11358)),
         "license: damaged: shorter than its header declares"},
        {"an unknown method", archive_of(1, member({0x27, "", "X", "abc", 3, crc_of_abc})),
         "X: unsupported method: 7"},
        {"a link", archive_of(1, member({0x2F, "", "L", "", 0, 0})),
         "L: not extracted: a link, device or pipe"},
        {"more members counted than stored",
         archive_of(2, member({0x20, "", "A", "abc", 3, crc_of_abc})),
         "the archive ends after 1 of its 2 members"},
        {"bytes after the last member",
         archive_of(1, member({0x20, "", "A", "abc", 3, crc_of_abc})) + "HA\x01",
         "unknown bytes after the end of the archive at offset 30"},
        {"a name without its end",
         archive_of(1, std::string("\x20", 1) + std::string(16, '\0') + "NAME"),
         "the archive ends inside a member header"},
        {"a stored member longer than declared",
         archive_of(1, member({0x20, "", "A", "abcd", 3, crc_of_abc})),
         "A: damaged: longer than its header declares"},
        {"ASC data changed", with(asc, data_at + 200, std::string(40, '\x55')), nullptr},
        {"HSC data changed", with(fixture("hsc.ha"), data_at + 100, std::string(40, '\x55')),
         nullptr},
        {"a match before the first byte", with(asc, data_at, std::string(8, '\xC0')), nullptr},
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
        for (const auto& [name, bytes] : run.output.kept.files)
            EXPECT_TRUE(run.report.failed.empty() || name != "license") << name;
    }
}

// Random bytes as ASC or HSC data decode to some stream of symbols: the models fill, recycle
// their contexts and thin their counts, until the data runs out.
TEST(ha_reader, random_data_under_a_large_declared_size_runs_out_as_damage) {
    std::string noise(64 << 10, '\0');
    std::uint32_t state = 12345;
    for (auto& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 23);
    for (const std::uint8_t kind : {0x21, 0x22}) {
        SCOPED_TRACE(int{kind});
        const auto run = run_on(archive_of(1, member({kind, "", "N", noise, 16u << 20, 0})));
        ASSERT_EQ(run.failures().size(), 1u);
        EXPECT_EQ(run.failures()[0].rfind("N: damaged: ", 0), 0u) << run.failures()[0];
        EXPECT_TRUE(run.output.kept.files.empty());
    }
}

// A cut anywhere loses a member or its data, and HA's count tells: every cut fails, and the
// member cut into is never kept.
TEST(ha_reader, every_cut_fails_and_keeps_no_cut_member) {
    const std::string two = archive_of(2, member({0x20, "", "A.TXT", "abc", 3, crc_of_abc}) +
                                              member({0x20, "", "B.TXT", "abc", 3, crc_of_abc}));
    for (const std::string& whole :
         {fixture("copy.ha"), fixture("asc.ha"), fixture("hsc.ha"), two}) {
        ASSERT_FALSE(whole.empty());
        for (std::size_t cut = 1; cut < whole.size();
             cut += cut < 64 || whole.size() - cut < 64 ? 1 : 97) {
            SCOPED_TRACE(cut);
            const auto run = run_on(whole.substr(0, cut));
            EXPECT_FALSE(run.failures().empty());
            EXPECT_EQ(run.output.kept.files.count("license"), 0u);
            EXPECT_LE(run.output.kept.files.size(), 1u);
        }
    }
}

TEST(ha_reader, detection_needs_a_member_header_that_holds) {
    const std::uint8_t empty[] = {'H', 'A', 0, 0};
    EXPECT_EQ(detect_ha(empty, 4), archive::detection::archive);
    const std::string text = "HA! this is a text file, not an archive, though it starts so.";
    EXPECT_EQ(
        detect_ha({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, text.size()),
        archive::detection::none);
    const std::string asc = fixture("asc.ha");
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(asc.data()), asc.size());
    EXPECT_EQ(detect_ha(bytes, bytes.size()), archive::detection::archive);
    EXPECT_EQ(detect_ha(bytes.first(100), 100), archive::detection::none);  // its data outside
}

}  // namespace
}  // namespace archive::ha
