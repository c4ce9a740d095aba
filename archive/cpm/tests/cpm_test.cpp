// The CP/M era's readers on files their own tools wrote (squeezed and crunched files and an LBR
// library of a CP/M collection, SQ and SQ2 files of a reader's test suite), against unar and
// lsar, against the licence the SQ files hold, and on libraries written here; damaged and cut
// files.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "archive/cpm/cpm_readers.h"
#include "archive/cpm/crunched_header.h"
#include "archive/cpm/lbr_directory.h"
#include "archive/cpm/squeezed_header.h"
#include "archive/cpm/tests/lbr_writer.h"
#include "archive/decoding/crc.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::cpm {
namespace {

using namespace ::test_support;
using testing::lbr_of;
using reader = void (*)(const archive::extraction_request&, archive::decoding::member_output&,
                        archive::decoding::extraction_report&);

struct recorded_member {
    std::string name, method, comment, bytes;
    std::uint64_t size = 0, packed = 0;
    std::optional<std::uint32_t> crc, dos_date_time;
    bool good = false;
};

class recording_output final : public archive::decoding::member_output {
  public:
    void describe_member(const archive::decoding::member_header& header) override {
        members.push_back({std::string(header.name), std::string(header.method),
                           std::string(header.comment), "", header.size, header.packed_size,
                           header.crc, header.dos_date_time, false});
    }
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t) override { return true; }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        members.back().bytes.append(bytes.begin(), bytes.end());
        return true;
    }
    void close_member(bool good) override { members.back().good = good; }
    std::vector<recorded_member> members;
};

struct reading {
    recording_output output;
    archive::test_helpers::recording_report report;
    bool clean() const { return report.failed.empty() && report.archive.empty(); }
};

std::unique_ptr<reading> read_with(reader read, const std::filesystem::path& file) {
    auto result = std::make_unique<reading>();
    archive::extraction_request request;
    request.source = file;
    read(request, result->output, result->report);
    return result;
}

std::filesystem::path fixture(const std::string& name) {
    return fixture_directory() / "cpm" / name;
}

// What unar writes of the file: each file's path under the target and its bytes.
std::map<std::string, std::string> unar_tree(const std::filesystem::path& file,
                                             const temporary_folder& folder) {
    const auto target = folder / "unar";
    std::filesystem::remove_all(target);
    run_program("unar", {"-q", "-D", "-o", target.string(), file.string()});
    return read_tree(target);
}

std::map<std::string, std::string> good_members(const reading& read) {
    std::map<std::string, std::string> tree;
    for (const auto& member : read.output.members)
        if (member.good) tree[member.name] = file_digest(member.bytes);
    return tree;
}

struct sample {
    const char* file;
    reader read;
    const char* name;
    const char* method;
};

const sample samples[] = {
    {"555-ic.bqs", extract_squeezed, "555-IC.BAS", "Squeeze"},
    {"mbastip.tqt", extract_squeezed, "MBASTIP.TXT", "Squeeze"},
    {"license.sq", extract_squeezed, "license", "Squeeze"},
    {"COMMON.LZB", extract_crunched, "COMMON.LIB", "LZW 2.0"},
    {"CRUNCH.CZM", extract_crunched, "CRUNCH.COM", "LZW 2.0"},
    {"SOURCE.NZT", extract_crunched, "-SOURCE.NOT", "LZW 2.0"},
    {"crlzh20.lbr", extract_lbr, "-READ.1ST", "Stored"},
};

TEST(cpm_readers, unpack_what_their_tools_wrote_as_unar_does) {
    if (!have_program("unar")) GTEST_SKIP() << "unar is not installed";
    for (const auto& row : samples) {
        SCOPED_TRACE(row.file);
        temporary_folder folder;
        const auto read = read_with(row.read, fixture(row.file));
        EXPECT_TRUE(read->clean()) << ::testing::PrintToString(read->report.failed);
        ASSERT_FALSE(read->output.members.empty());
        EXPECT_EQ(read->output.members[0].name, row.name);
        EXPECT_EQ(read->output.members[0].method, row.method);
        EXPECT_EQ(good_members(*read), unar_tree(fixture(row.file), folder));
    }
}

// The SQ and SQ2 samples hold the licence kept beside the fixtures; unar reads no SQ2, and on
// the version 1 crunched file it reports a wrong checksum where ours holds (its text keeps a
// line unar's output drops).
TEST(cpm_readers, squeezed_files_of_both_headers_and_crunch_version_1) {
    const std::string licence = read_file(fixture_directory() / "LICENSE.unarc-rs.txt");
    for (const char* file : {"license.sq", "license.sq2"}) {
        SCOPED_TRACE(file);
        const auto read = read_with(extract_squeezed, fixture(file));
        ASSERT_EQ(read->output.members.size(), 1u);
        EXPECT_TRUE(read->clean());
        EXPECT_TRUE(read->output.members[0].good);
        EXPECT_EQ(file_digest(read->output.members[0].bytes), file_digest(licence));
        // 2024-05-16 23:08:26, after the end code in SQ (NSQ's stamp), in SQ2's header.
        EXPECT_EQ(read->output.members[0].dos_date_time, 0x58B0B90Du);
    }
    const auto read = read_with(extract_crunched, fixture("zex-sage.dzc"));
    EXPECT_TRUE(read->clean()) << ::testing::PrintToString(read->report.failed);
    ASSERT_EQ(read->output.members.size(), 1u);
    EXPECT_EQ(read->output.members[0].method, "LZW 1.0");
    EXPECT_EQ(read->output.members[0].name, "ZEX_SAGE.DOC");  // "ZEX/SAGE.DOC": no folder
    EXPECT_EQ(read->output.members[0].bytes.size(), 4992u);
    EXPECT_TRUE(read->output.members[0].bytes.starts_with(
        "              ZEX and the Art of Operating System Maintenance\r\n"));
}

// lsar -L's Name, Size and LBRCRC16 of each LBR member, in order.
std::vector<std::string> lsar_fields(const std::filesystem::path& file) {
    std::istringstream lines(command_output("lsar -L " + shell_quoted(file.string())));
    std::vector<std::string> fields;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  Name:")) fields.push_back(line.substr(line.find_last_of(' ') + 1));
        if (line.starts_with("  Size:")) {
            // "1.02 KB (1024 bytes)", or "512 bytes"
            const auto end = line.rfind(" bytes");
            const auto start = line.find_last_of(" (", end - 1) + 1;
            fields.push_back(line.substr(start, end - start));
        }
        if (line.starts_with("  LBRCRC16:")) fields.push_back(line.substr(line.find("0x") + 2));
    }
    return fields;
}

TEST(cpm_readers, an_lbr_directory_is_listed_as_lsar_lists_it) {
    if (!have_program("lsar")) GTEST_SKIP() << "lsar is not installed";
    const auto read = read_with(extract_lbr, fixture("crlzh20.lbr"));
    std::vector<std::string> ours;
    for (const auto& member : read->output.members) {
        ours.push_back(member.name);
        ours.push_back(std::to_string(member.size));
        char crc[8];
        std::snprintf(crc, sizeof crc, "%04x", member.crc.value_or(0));
        ours.push_back(crc);
        EXPECT_EQ(member.packed, member.size);  // no pad counts in this library
    }
    EXPECT_EQ(ours, lsar_fields(fixture("crlzh20.lbr")));
}

TEST(cpm_readers, an_lbr_written_here_reads_back_and_as_lsar_reads_it) {
    temporary_folder folder;
    const std::string text = "A CP/M text\r\n", squeezed = read_file(fixture("555-ic.bqs"));
    write_file(folder / "T.LBR", lbr_of({{"READ.ME", text}, {"555-IC.BQS", squeezed}}));
    const auto read = read_with(extract_lbr, folder / "T.LBR");
    EXPECT_TRUE(read->clean());
    EXPECT_EQ(read->report.notes, std::vector<std::string>{"1 deleted member skipped"});
    ASSERT_EQ(read->output.members.size(), 2u);
    EXPECT_EQ(read->output.members[0].bytes, text);
    EXPECT_EQ(read->output.members[0].packed, 128u);
    // 19 March 1986, 12:00, as a DOS date and time (CP/M 3 counts day 1 as 1 January 1978;
    // lsar says 1987-03-19, counting from the last day of 1978).
    EXPECT_EQ(read->output.members[0].dos_date_time, (6u << 9 | 3 << 5 | 19) << 16 | 0x6000);
    EXPECT_EQ(read->output.members[1].bytes, squeezed);  // written as stored
    if (have_program("lsar")) {
        const auto tested = command_output("lsar -t " + shell_quoted((folder / "T.LBR").string()));
        EXPECT_NE(tested.find("2 passed, 0 failed."), std::string::npos) << tested;
    }
}

// A changed byte fails the member (checksum, CRC or data); a cut is told, or leaves every
// member that is still whole exactly as it was.
TEST(cpm_readers, damaged_and_cut_files_are_told) {
    temporary_folder folder;
    write_file(folder / "T.LBR", lbr_of({{"A.TXT", std::string(300, 'a')}, {"B.TXT", "bb"}}));
    std::vector<std::pair<std::filesystem::path, reader>> files = {{folder / "T.LBR", extract_lbr}};
    for (const auto& row : samples)
        if (row.read != extract_lbr) files.push_back({fixture(row.file), row.read});
    files.push_back({fixture("zex-sage.dzc"), extract_crunched});
    files.push_back({fixture("license.sq2"), extract_squeezed});
    for (const auto& [file, read] : files) {
        SCOPED_TRACE(file.string());
        const std::string whole = read_file(file);
        const auto good = good_members(*read_with(read, file));
        std::string changed = whole;
        changed[whole.size() / 2] = static_cast<char>(changed[whole.size() / 2] ^ 0x21);
        write_file(folder / "changed", changed);
        const auto damaged = read_with(read, folder / "changed");
        EXPECT_FALSE(damaged->clean());
        for (std::size_t cut = 1; cut < whole.size(); cut += 1 + whole.size() / 97) {
            SCOPED_TRACE(cut);
            write_file(folder / "cut", whole.substr(0, cut));
            const auto piece = read_with(read, folder / "cut");
            for (const auto& [name, digest] : good_members(*piece))
                EXPECT_EQ(good.at(name), digest) << name;
            if (piece->clean()) {
                EXPECT_EQ(good_members(*piece).size(), good.size());
            }
        }
    }
}

TEST(cpm_readers, the_table_tells_each_by_its_header) {
    const auto head = [](const std::string& file) { return read_bytes(fixture(file)); };
    EXPECT_TRUE(read_squeezed_header(head("555-ic.bqs")));
    EXPECT_TRUE(read_squeezed_header(head("license.sq2")));
    EXPECT_TRUE(read_crunched_header(head("COMMON.LZB")));
    EXPECT_TRUE(lbr_directory_sectors(head("crlzh20.lbr")));
    const auto not_squeezed = [](std::string bytes) {
        return !read_squeezed_header(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    EXPECT_TRUE(not_squeezed(std::string("\x76\xFF\x12\x34", 4) + "NAME"));    // no NUL
    EXPECT_TRUE(not_squeezed(std::string("\x76\xFF\x12\x34\0", 5)));           // no name
    EXPECT_TRUE(not_squeezed(std::string("\x76\xFF\x12\x34N\0\x02\x01", 8)));  // 258 nodes
    std::vector<std::uint8_t> library = head("crlzh20.lbr");
    library[200] ^= 1;  // inside the directory: its CRC fails
    EXPECT_EQ(detect_lbr(library, library.size()), archive::detection::none);
}

}  // namespace
}  // namespace archive::cpm
