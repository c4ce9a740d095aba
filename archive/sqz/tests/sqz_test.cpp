// The Squeeze It reader: the samples Squeeze It wrote (one member each, stored and methods 1-4)
// unpack to the licence text they hold; a sample with a wrong CRC fails; archives made here
// cover the blocks beside members; damaged, hostile and cut archives fail with a message and
// leave nothing of a bad member.
#include <gtest/gtest.h>

#include <vector>

#include "archive/sqz/sqz_reader.h"
#include "test_support/machine_tools.h"
#include "test_support/reader_run.h"

namespace archive::sqz {
namespace {

using test_support::reader_run;

std::string fixture(const std::string& name) {
    return test_support::read_file(test_support::fixture_directory() / "sqz" / name);
}

std::string licence() {
    return test_support::read_file(test_support::fixture_directory() / "LICENSE.unarc-rs.txt");
}

std::string le16(unsigned v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

constexpr std::uint32_t crc_of_abc = 0x352441C2;  // CRC-32 of "abc"
const std::string archive_start = std::string("HLSQZ1\x00\x03", 8);

// A stored member as Squeeze It writes it: its header's size, checksum and fields, then its data.
std::string stored(const std::string& name, const std::string& data, std::uint32_t crc,
                   std::uint8_t flags = 0) {
    const std::string fields = std::string(1, static_cast<char>(flags)) +
                               le32(static_cast<std::uint32_t>(data.size())) +
                               le32(static_cast<std::uint32_t>(data.size())) + le32(0x58B0B90D) +
                               "\x20" + le32(crc) + name;
    std::uint8_t sum = 0;
    for (const char c : fields) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    return std::string(1, static_cast<char>(fields.size())) + static_cast<char>(sum) + fields +
           data;
}

reader_run run_on(const std::string& bytes, bool keep_folders = true) {
    reader_run run;
    test_support::run_reader(extract_sqz, bytes, run, keep_folders, "TEST.SQZ");
    return run;
}

TEST(sqz_reader, the_samples_unpack_to_the_licence_they_hold) {
    const struct {
        const char* file;
        const char* name;
        const char* method;
    } cases[] = {{"store.sqz", "..\\LICENSE", "stored"},
                 {"license_m1.sqz", "LICENSE", "method 1"},
                 {"license_m2.sqz", "LICENSE", "method 2"},
                 {"license_m3.sqz", "LICENSE", "method 3"},
                 {"license_m4.sqz", "LICENSE", "method 4"}};
    const std::string text = licence();
    ASSERT_FALSE(text.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = run_on(fixture(c.file));
        EXPECT_TRUE(run.failures().empty()) << testing::PrintToString(run.failures());
        ASSERT_EQ(run.output.kept.files.count(c.name), 1u);
        EXPECT_EQ(run.output.kept.files.at(c.name), text);
        ASSERT_EQ(run.output.described.size(), 1u);
        const auto& d = run.output.described[0];
        EXPECT_EQ(d.method, c.method);
        EXPECT_EQ(d.size, text.size());
        EXPECT_EQ(d.crc, 0x7B5D04BCu);
        EXPECT_EQ(d.attributes, 0x20);
        EXPECT_EQ(d.dos_date_time, 0x58B0B90Du);  // 16 May 2024, 23:08:26
    }
    const auto bad = run_on(fixture("wrongcrc.sqz"));
    EXPECT_EQ(bad.failures(), std::vector<std::string>{"..\\LICENSE: CRC error"});
    EXPECT_TRUE(bad.output.kept.files.empty());
}

TEST(sqz_reader, blocks_beside_the_members) {
    const std::string comment = "\x01" + le16(5) + le16(5) + std::string("\x00", 1) +
                                le32(0x3610A686) + "hello";  // a stored comment, CRC of "hello"
    const std::string other = "\x03" + le16(5) + "HLSQZ";
    const auto run = run_on(archive_start + comment + stored("A.TXT", "abc", crc_of_abc) + other +
                            stored("DIR\\B.TXT", "abc", crc_of_abc) + std::string(1, '\0'));
    EXPECT_TRUE(run.failures().empty()) << testing::PrintToString(run.failures());
    EXPECT_EQ(run.output.kept.files.at("A.TXT"), "abc");
    EXPECT_EQ(run.output.kept.files.at("DIR\\B.TXT"), "abc");
    const auto flat = run_on(archive_start + stored("DIR\\B.TXT", "abc", crc_of_abc) + '\0', false);
    EXPECT_EQ(flat.output.kept.files.count("B.TXT"), 1u);
    const auto locked = run_on(archive_start + "\x02" + le16(4) + le32(0x12345678) +
                               stored("A.TXT", "abc", crc_of_abc) + '\0');
    EXPECT_EQ(locked.failures(), std::vector<std::string>{"A.TXT: encrypted: not extracted"});
    EXPECT_TRUE(locked.output.kept.files.empty());
}

TEST(sqz_reader, damaged_and_hostile_archives_fail_with_a_message) {
    const std::string m1 = fixture("license_m1.sqz");
    ASSERT_FALSE(m1.empty());
    const auto with = [](std::string bytes, std::size_t at, std::string patch) {
        bytes.replace(at, patch.size(), patch);
        return bytes;
    };
    const std::string one = archive_start + stored("A.TXT", "abc", crc_of_abc);
    const struct {
        const char* what;
        std::string bytes;
        const char* failure;
    } cases[] = {
        {"a header checksum wrong", with(m1, 9, std::string(1, '\0')),
         "bad member header at offset 8 (its checksum is wrong)"},
        {"no end block", one, "the archive has no end mark"},
        {"bytes after the end block", one + '\0' + "xyz",
         "unknown bytes after the end of the archive at offset 37"},
        {"an unknown method", archive_start + stored("A.TXT", "abc", crc_of_abc, 7) + '\0',
         "A.TXT: unsupported method: 7"},
        {"declared one byte long", with(m1, 15, le32(11358)), nullptr},
        {"packed data changed", with(m1, 200, std::string(40, '\x55')), nullptr},
        {"a block of no symbols", with(m1, 35, std::string(4, '\0')), nullptr},
        {"a comment cut", archive_start + "\x01" + le16(5) + le16(50) + std::string(5, '\0'),
         "the archive ends inside a block at offset 8"},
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
    }
}

// A cut anywhere loses the end block, or a member or its data: every cut fails, and the member
// cut into is never kept.
TEST(sqz_reader, every_cut_fails_and_keeps_no_cut_member) {
    for (const std::string& whole :
         {fixture("store.sqz"), fixture("license_m1.sqz"), fixture("license_m2.sqz"),
          fixture("license_m3.sqz"), fixture("license_m4.sqz")}) {
        ASSERT_FALSE(whole.empty());
        for (std::size_t cut = 1; cut < whole.size();
             cut += cut < 64 || whole.size() - cut < 64 ? 1 : 97) {
            SCOPED_TRACE(cut);
            const auto run = run_on(whole.substr(0, cut));
            EXPECT_FALSE(run.failures().empty());
            if (cut + 10 < whole.size()) {
                EXPECT_TRUE(run.output.kept.files.empty());
            }
        }
    }
}

TEST(sqz_reader, detection_needs_a_block_that_holds) {
    const auto of = [](const std::string& s) {
        return detect_sqz({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, s.size());
    };
    EXPECT_EQ(of(fixture("license_m3.sqz")), archive::detection::archive);
    EXPECT_EQ(of(archive_start + '\0'), archive::detection::archive);
    EXPECT_EQ(of("HLSQZ is the name of the archiver, said the text."), archive::detection::none);
    EXPECT_EQ(of(fixture("license_m3.sqz").substr(0, 200)), archive::detection::none);
    // A comment block's header cut after its first three bytes, at the very end of what was read.
    const std::string cut_comment = archive_start + std::string("\x01\x02\x01", 3);
    const std::vector<std::uint8_t> exact(cut_comment.begin(), cut_comment.end());
    EXPECT_EQ(detect_sqz(exact, exact.size() + 100), archive::detection::none);
}

}  // namespace
}  // namespace archive::sqz
