// What each reader says of a member's header (member_header) is what the header stores: sizes,
// method, CRC, DOS date and time, attributes and comments, one archive of each format, the
// values as lsar -L and 7z l -slt show them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/decoding/crc.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {
namespace {

using namespace ::test_support;

// A member_header with its own copies of the strings.
struct kept_header {
    std::string name{};
    name_encoding encoding = name_encoding::cp437;
    std::string stored_name{};
    bool folder = false;
    std::uint64_t size = unknown_size, packed_size = unknown_size;
    std::string method{};
    std::optional<std::uint32_t> crc{}, dos_date_time{};
    std::optional<std::uint8_t> attributes{};
    std::string comment{};
};

// Takes every member and keeps every header it is told of.
class describing_output final : public member_output {
  public:
    void describe_archive(std::string_view comment) override { archive_comment = comment; }
    void describe_member(const member_header& header) override {
        headers.push_back({std::string(header.name), header.encoding,
                           std::string(header.stored_name), header.folder, header.size,
                           header.packed_size, std::string(header.method), header.crc,
                           header.dos_date_time, header.attributes, std::string(header.comment)});
    }
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t) override { return true; }
    bool write_member(std::span<const std::uint8_t>) override { return true; }
    void close_member(bool) override {}

    std::vector<kept_header> headers;
    std::string archive_comment;
};

constexpr std::uint32_t dos_date_time(int year, int month, int day, int hour, int minute,
                                      int second) {
    return std::uint32_t((year - 1980) << 9 | month << 5 | day) << 16 |
           std::uint32_t(hour << 11 | minute << 5 | second / 2);
}

void put_u16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

std::uint32_t crc32_of(const std::string& text) {
    return archive::decoding::crc32_update(
        0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// One ARJ header as DOS ARJ writes it (host 0): the basic header, its CRC, no extended header.
std::string arj_header(std::uint8_t type, std::uint32_t time, const std::string& data,
                       std::uint16_t attributes, const std::string& name,
                       const std::string& comment) {
    std::string basic;
    basic += static_cast<char>(30);                   // first_size
    basic += std::string("\x0B\x01\x00\x00\x00", 5);  // versions, host 0, flags, stored
    basic += static_cast<char>(type);
    basic += '\0';
    put_u32(basic, time);
    put_u32(basic, static_cast<std::uint32_t>(data.size()));  // compressed
    put_u32(basic, static_cast<std::uint32_t>(data.size()));  // original
    put_u32(basic, type == 2 ? 0 : crc32_of(data));
    put_u16(basic, 0);  // entry position
    put_u16(basic, attributes);
    put_u16(basic, 0);  // host data
    basic += name + '\0' + comment + '\0';
    std::string out = "\x60\xEA";
    put_u16(out, static_cast<std::uint32_t>(basic.size()));
    out += basic;
    put_u32(out, crc32_of(basic));
    put_u16(out, 0);
    return out + data;
}

struct header_case {
    const char* what;
    char tool;
    std::filesystem::path archive;  // a fixture's, or one the test makes
    std::size_t member;             // the index of the header looked at
    kept_header expected;
    std::string archive_comment{};
};

void check(const header_case& row) {
    SCOPED_TRACE(row.what);
    const archive_format* format = format_of_tool(std::string(1, row.tool));
    ASSERT_TRUE(format);
    if (!std::filesystem::exists(row.archive)) GTEST_SKIP() << "no " << row.archive;
    describing_output output;
    recording_report report;
    extraction_request request;
    request.source = row.archive;
    format->reader(request, output, report);
    EXPECT_TRUE(report.failed.empty() && report.archive.empty())
        << (report.failed.empty() ? report.archive.front() : report.failed.front());
    ASSERT_GT(output.headers.size(), row.member);
    const kept_header& got = output.headers[row.member];
    const kept_header& want = row.expected;
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.encoding, want.encoding);
    EXPECT_EQ(got.stored_name, want.stored_name);
    EXPECT_EQ(got.folder, want.folder);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.packed_size, want.packed_size);
    EXPECT_EQ(got.method, want.method);
    EXPECT_EQ(got.crc, want.crc);
    EXPECT_EQ(got.dos_date_time, want.dos_date_time);
    EXPECT_EQ(got.attributes, want.attributes);
    EXPECT_EQ(got.comment, want.comment);
    EXPECT_EQ(output.archive_comment, row.archive_comment);
}

TEST(member_header, each_reader_gives_what_its_headers_store) {
    const auto fixtures = fixture_directory();
    temporary_folder folder;
    const std::uint32_t arj_time = dos_date_time(1994, 3, 7, 10, 20, 30);
    const std::string arj = arj_header(2, arj_time, "", 0, "DEMO.ARJ", "the archive's comment") +
                            arj_header(0, arj_time, "hello, ARJ", 0x21, "DOCS\\READ.ME", "a note") +
                            std::string("\x60\xEA\x00\x00", 4);
    write_file(folder / "demo.arj", arj);
    const header_case cases[] = {
        {"LZH, level 1, made on DOS",
         '5',
         fixtures / "lzh/lha213/lh5.lzh",
         0,
         // liblhasa hands the names of MS-DOS archives out in lower case, as they are written.
         {.name = "gpl-2",
          .size = 18092,
          .packed_size = 7004,
          .method = "-lh5-",
          .crc = 0xA33A,
          .dos_date_time = dos_date_time(2010, 1, 1, 0, 0, 0),
          .attributes = 0x20}},
        {"PAK, distilled",
         '7',
         fixtures / "pak/license.pak",
         0,
         {.name = "LICENSE",
          .size = 11357,
          .packed_size = 4246,
          .method = "distilled",
          .crc = 0xB065,
          .dos_date_time = dos_date_time(2025, 12, 16, 16, 18, 58)}},
        {"RAR 1.5, a folder",
         '6',
         fixtures / "rar/Rar15.rar",
         0,
         {.name = "EXE",
          .folder = true,
          .size = 0,
          .packed_size = 0,
          .method = "m3",
          .crc = 0,
          .dos_date_time = dos_date_time(2023, 2, 19, 9, 20, 50),
          .attributes = 0x10}},
        {"RAR 1.5, a file",
         '6',
         fixtures / "rar/Rar15.rar",
         1,
         {.name = "EXE\\TEST.EXE",
          .size = 45056,
          .packed_size = 18672,
          .method = "m3",
          .crc = 0xCFB109C8,
          .dos_date_time = dos_date_time(2022, 8, 1, 19, 23, 4),
          .attributes = 0x20}},
        {"RAR 2.9, with the archive's comment",
         '6',
         fixtures / "rar/Rar.comment.rar",
         0,
         {.name = "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt",  // "тест.txt"
          .encoding = name_encoding::utf8,
          // The plain name, then RAR's packed Unicode form of it.
          .stored_name = std::string("\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt\0\x04UB5AB\0.txt", 24),
          .size = 15498,
          .packed_size = 2714,
          .method = "m3",
          .crc = 0x9BD160FA,
          .dos_date_time = dos_date_time(2011, 6, 23, 21, 35, 52),
          .attributes = 0x20},
         "This is a comment\n"},
        {"RAR 5: our own header walk and decoder",
         '6',
         fixtures / "rar/Rar5.solid.rar",
         0,
         {.name = "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt",  // "тест.txt"
          .encoding = name_encoding::utf8,
          .stored_name = "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt",
          .size = 15498,
          .packed_size = 2728,
          .method = "m3",
          .crc = 0x9BD160FA,
          // Stored as Windows time: 2011-06-24 01:35:53 UTC, as a local DOS time.
          .dos_date_time = dos_date_time_of_unix(1308879353),
          .attributes = 0x20}},
        {"ZIP made on DOS, imploded",
         '3',
         fixtures / "zip/Zip.implode.zip",
         0,
         {.name = "EXE/TEST.EXE",
          .size = 45056,
          .packed_size = 19828,
          .method = "Imploded",
          .crc = 0xCFB109C8,
          .dos_date_time = dos_date_time(2022, 8, 1, 19, 23, 4),
          .attributes = 0x20}},
        {"ARJ made on DOS, with comments",
         '4',
         folder / "demo.arj",
         0,
         {.name = "DOCS\\READ.ME",
          .size = 10,
          .packed_size = 10,
          .method = "m0",
          .crc = crc32_of("hello, ARJ"),
          .dos_date_time = arj_time,
          .attributes = 0x21,
          .comment = "a note"},
         "the archive's comment"},
    };
    for (const auto& row : cases) check(row);
}

// A FAT disk's entries as mcopy writes them: size, DOS time and attributes, no method or CRC.
TEST(member_header, a_fat_disk_gives_its_entries) {
    if (!have_program("mkfs.fat") || !have_program("mcopy")) {
        ADD_FAILURE() << "mkfs.fat or mcopy is missing (scripts/install_dependencies.sh)";
        return;
    }
    temporary_folder folder;
    write_file(folder / "a.txt", "twelve bytes");
    ASSERT_EQ(
        run_program("touch", {"-d", "2020-05-17 12:30:44", (folder / "a.txt").string()}).exit_code,
        0);
    const std::string disk = (folder / "disk.img").string();
    ASSERT_EQ(run_program("mkfs.fat", {"-C", disk, "1440"}).exit_code, 0);
    ASSERT_EQ(
        run_program("mcopy", {"-m", "-i", disk, (folder / "a.txt").string(), "::A.TXT"}).exit_code,
        0);
    check({"FAT",
           '2',
           disk,
           0,
           {.name = "A.TXT",
            .size = 12,
            .dos_date_time = dos_date_time(2020, 5, 17, 12, 30, 44),
            .attributes = 0x20}});
    // A long name goes out in UTF-8, its 8.3 name beside it as the disk stores it.
    ASSERT_EQ(
        run_program("mcopy", {"-m", "-i", disk, (folder / "a.txt").string(), "::Long name.txt"})
            .exit_code,
        0);
    check({"FAT, a long name",
           '2',
           disk,
           1,
           {.name = "Long name.txt",
            .encoding = name_encoding::utf8,
            .stored_name = "LONGNA~1.TXT",
            .size = 12,
            .dos_date_time = dos_date_time(2020, 5, 17, 12, 30, 44),
            .attributes = 0x20}});
}

// Info-ZIP's comments: one for the member (-c) and one for the archive (-z), each read from
// the standard input.
TEST(member_header, zip_gives_its_comments) {
    if (!have_program("zip")) {
        ADD_FAILURE() << "zip is missing (scripts/install_dependencies.sh)";
        return;
    }
    temporary_folder folder;
    write_file(folder / "a.txt", "abc");
    const auto made = command_output("cd " + shell_quoted(folder.path()) +
                                     " && touch -d '2020-05-17 12:30:44' a.txt && " +
                                     "printf 'member note\\n' | zip -q -c -0 z.zip a.txt && " +
                                     "printf 'archive note\\n' | zip -q -z z.zip && echo made");
    ASSERT_NE(made.find("made"), std::string::npos) << made;
    check({"ZIP with comments",
           '3',
           folder / "z.zip",
           0,
           {.name = "a.txt",
            .size = 3,
            .packed_size = 3,
            .method = "Stored",
            .crc = crc32_of("abc"),
            .dos_date_time = dos_date_time(2020, 5, 17, 12, 30, 44),
            .attributes = 0,
            .comment = "member note"},
           "archive note"});
}

}  // namespace
}  // namespace archive::test_helpers
