// The cabinet reader against cabextract and lsar on the cabinets of libmspack's and cabextract's
// test folders (written by Microsoft's makecab and others) and on cabinets gcab writes: the
// members' bytes, their headers, sets spread over cabinets, and damaged or cut cabinets.
#include "archive/cab/cab_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "archive/cab/cab_header.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::cab {
namespace {

using namespace ::test_support;

struct recorded_member {
    std::string name;
    archive::name_encoding encoding = archive::name_encoding::cp437;
    std::uint64_t size = 0;
    std::string method;
    std::optional<std::uint32_t> dos_date_time;
    std::optional<std::uint8_t> attributes;
    std::string bytes;
    bool opened = false, good = false;
};

// Keeps every member's header and bytes in memory; refuses the members when listing.
class recording_output final : public archive::member_output {
  public:
    explicit recording_output(bool listing = false) : listing_(listing) {}
    void set_name_encoding(archive::name_encoding encoding) override { encoding_ = encoding; }
    void describe_member(const archive::member_header& header) override {
        recorded_member member;
        member.name = std::string(header.name);
        member.encoding = encoding_;
        member.size = header.size;
        member.method = std::string(header.method);
        member.dos_date_time = header.dos_date_time;
        member.attributes = header.attributes;
        members.push_back(member);
    }
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t) override {
        members.back().opened = true;
        return !listing_;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        members.back().bytes.append(bytes.begin(), bytes.end());
        return members.back().bytes.size() <= members.back().size;
    }
    void close_member(bool good) override { members.back().good = good; }

    std::vector<recorded_member> members;

  private:
    bool listing_;
    archive::name_encoding encoding_ = archive::name_encoding::cp437;
};

struct reading {
    recording_output output;
    archive::test_helpers::recording_report report;
};

std::unique_ptr<reading> read_cabinet(const std::filesystem::path& cabinet, bool listing = false) {
    auto result = std::make_unique<reading>();
    result->output = recording_output(listing);
    archive::extraction_request request;
    request.source = cabinet;
    extract_cab(request, result->output, result->report);
    return result;
}

std::filesystem::path cab_fixture(const std::string& name) {
    return fixture_directory() / "cab" / name;
}

// What cabextract writes of the cabinet: each file's path under the target and its bytes.
std::map<std::string, std::string> cabextract_tree(const std::filesystem::path& cabinet,
                                                   const temporary_folder& folder) {
    const auto target = folder / "cabextract";
    std::filesystem::remove_all(target);
    run_program("cabextract", {"-q", "-d", target.string(), cabinet.string()});
    return read_tree(target);
}

std::map<std::string, std::string> good_members(const reading& read) {
    std::map<std::string, std::string> tree;
    for (const auto& member : read.output.members) {
        if (!member.good) continue;
        std::string name = member.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        tree[name] = file_digest(member.bytes);
        for (auto slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1))
            tree[name.substr(0, slash + 1)] = "";
    }
    return tree;
}

#define NEEDS(program) \
    if (!have_program(program)) GTEST_SKIP() << program " is not installed"

TEST(cab_reader, unpacks_every_method_as_cabextract_does) {
    NEEDS("cabextract");
    // name, the methods its folders use
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"mszip_lzx_qtm.cab", {"MSZIP", "LZX:18", "Quantum:18"}},
        {"normal_2files_2folders.cab", {"MSZIP", "MSZIP", "LZX:18", "LZX:18"}},
        {"reserve_HFD.cab", {"None", "None"}},
        {"case-utf8.cab", {"None", "None", "None", "None", "None", "None"}},
    };
    for (const auto& [name, methods] : cases) {
        SCOPED_TRACE(name);
        temporary_folder folder;
        const auto read = read_cabinet(cab_fixture(name));
        EXPECT_TRUE(read->report.failed.empty() && read->report.archive.empty())
            << testing::PrintToString(read->report.failed)
            << testing::PrintToString(read->report.archive);
        std::vector<std::string> seen;
        for (const auto& member : read->output.members) {
            seen.push_back(member.method);
            // Names flagged as UTF-8 (0x80 among the attributes) are taken as such.
            EXPECT_EQ(member.encoding, name == "case-utf8.cab" ? archive::name_encoding::utf8
                                                               : archive::name_encoding::cp437);
        }
        EXPECT_EQ(seen, methods);
        EXPECT_EQ(good_members(*read), cabextract_tree(cab_fixture(name), folder));
    }
}

// lsar -L's Name, Size, Compression type and Last modified of each member, in order.
std::vector<std::string> lsar_fields(const std::filesystem::path& cabinet) {
    std::istringstream lines(command_output("lsar -L " + shell_quoted(cabinet.string())));
    std::vector<std::string> fields;
    for (std::string line; std::getline(lines, line);) {
        for (const char* key : {"Name:", "Size:", "Compression type:", "Last modified:"}) {
            const auto at = line.find(key);
            if (at != 2) continue;
            std::string value = line.substr(line.find_first_not_of(' ', at + strlen(key)));
            if (value.ends_with(" bytes")) value.resize(value.size() - 6);
            if (value.ends_with(" +0000")) value.resize(value.size() - 6);
            fields.push_back(value);
        }
    }
    return fields;
}

std::vector<std::string> our_fields(const reading& read) {
    std::vector<std::string> fields;
    for (const auto& member : read.output.members) {
        fields.push_back(member.name);
        fields.push_back(std::to_string(member.size));
        fields.push_back(member.method);
        const std::uint32_t value = member.dos_date_time.value_or(0);
        const unsigned date = value >> 16, time = value & 0xFFFF;
        char when[32];
        std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                      (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                      (time & 0x1F) * 2);
        fields.push_back(when);
    }
    return fields;
}

TEST(cab_reader, lists_the_headers_as_lsar_does) {
    NEEDS("lsar");
    for (const char* name :
         {"mszip_lzx_qtm.cab", "normal_2files_2folders.cab", "reserve_HFD.cab"}) {
        SCOPED_TRACE(name);
        const auto read = read_cabinet(cab_fixture(name), true);
        EXPECT_EQ(our_fields(*read), lsar_fields(cab_fixture(name)));
        for (const auto& member : read->output.members) {
            EXPECT_TRUE(member.opened && member.bytes.empty());
            EXPECT_EQ(member.attributes, 0x20);
        }
    }
}

// makecab's set of five cabinets, whose header names each next one in another case
// ("Split-2.CAB") than the files have ("split-2.cab"), folders running across cabinets both
// ways; and libmspack's set of five stored ones.
TEST(cab_reader, reads_a_set_across_its_cabinets_from_the_first) {
    NEEDS("cabextract");
    for (const char* name : {"split-1.cab", "multi_basic_pt1.cab"}) {
        SCOPED_TRACE(name);
        temporary_folder folder;
        const auto read = read_cabinet(cab_fixture(name));
        EXPECT_TRUE(read->report.failed.empty() && read->report.archive.empty());
        EXPECT_EQ(read->report.notes.size(), 4u);  // "Processing cabinet Split-2.CAB" ...
        const auto good = good_members(*read);
        EXPECT_EQ(good.size(), read->output.members.size());
        EXPECT_EQ(good, cabextract_tree(cab_fixture(name), folder));
    }
}

TEST(cab_reader, a_missing_cabinet_fails_the_members_it_holds_and_no_others) {
    temporary_folder folder;
    std::filesystem::copy_file(cab_fixture("split-1.cab"), folder / "split-1.cab");
    std::filesystem::copy_file(cab_fixture("split-2.cab"), folder / "split-2.cab");
    // The folder of medium2.bin goes on into Split-3.CAB; the members before it are whole in
    // the first two.
    const auto read = read_cabinet(folder / "split-1.cab");
    ASSERT_EQ(read->report.archive.size(), 1u);
    EXPECT_EQ(read->report.archive[0], "cabinet Split-3.CAB is missing");
    std::vector<std::string> good;
    for (const auto& member : read->output.members)
        if (member.good) good.push_back(member.name);
    EXPECT_EQ(good, (std::vector<std::string>{"small1.bin", "small2.bin", "medium1.bin"}));
    ASSERT_FALSE(read->report.failed.empty());
    EXPECT_NE(read->report.failed[0].find("its next cabinet Split-3.CAB is missing"),
              std::string::npos)
        << read->report.failed[0];
}

TEST(cab_reader, a_next_cabinet_is_looked_for_in_the_same_folder_only) {
    temporary_folder folder;
    std::filesystem::create_directories(folder / "first");
    std::filesystem::copy_file(cab_fixture("split-1.cab"), folder / "first" / "split-1.cab");
    std::filesystem::copy_file(cab_fixture("split-2.cab"), folder / "split-2.cab");
    const auto read = read_cabinet(folder / "first" / "split-1.cab");
    ASSERT_EQ(read->report.archive.size(), 1u);
    EXPECT_EQ(read->report.archive[0], "cabinet Split-2.CAB is missing");
}

// Cabinets of libmspack's own tests that are damaged on purpose (bad indexes, data that loops
// or reads before its window, headers and strings cut short): every one fails, nothing comes
// out as good that cabextract does not give.
TEST(cab_reader, damaged_cabinets_fail_without_harm) {
    for (const char* name :
         {"bad_folderindex.cab", "cve-2010-2800-mszip-infinite-loop.cab",
          "cve-2014-9556-qtm-infinite-loop.cab", "cve-2015-4471-lzx-under-read.cab",
          "cve-2018-18584-qtm-max-size-block.cab", "hidden-file-bad-folderid.cab",
          "lzx-premature-matches.cab", "partial_nodata.cab", "partial_shortfile1.cab",
          "partial_str_shortfname.cab"}) {
        SCOPED_TRACE(name);
        const auto read = read_cabinet(cab_fixture(name));
        EXPECT_FALSE(read->report.failed.empty() && read->report.archive.empty());
        for (const auto& member : read->output.members) EXPECT_FALSE(member.good);
    }
}

// The cabinet of three folders cut at every length: each cut is told, never taken for whole.
TEST(cab_reader, every_cut_of_a_cabinet_is_told) {
    const std::string whole = read_file(cab_fixture("mszip_lzx_qtm.cab"));
    temporary_folder folder;
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        write_file(folder / "cut.cab", whole.substr(0, cut));
        const auto read = read_cabinet(folder / "cut.cab");
        EXPECT_FALSE(read->report.failed.empty() && read->report.archive.empty());
    }
}

TEST(cab_reader, the_table_knows_a_cabinet_and_a_later_one_of_a_set) {
    const auto detect = [](const std::string& name) {
        const auto bytes = read_bytes(cab_fixture(name));
        return detect_cab(bytes, bytes.size());
    };
    EXPECT_EQ(detect("mszip_lzx_qtm.cab"), archive::detection::archive);
    EXPECT_EQ(detect("split-1.cab"), archive::detection::archive);
    EXPECT_EQ(detect("split-3.cab"), archive::detection::later_volume);
    std::vector<std::uint8_t> not_version_1_3 = read_bytes(cab_fixture("mszip_lzx_qtm.cab"));
    not_version_1_3[24] = 2;
    EXPECT_EQ(detect_cab(not_version_1_3, not_version_1_3.size()), archive::detection::none);
}

// gcab, another writer: stored and MSZIP folders of files of every size class, read back to the
// files it was given.
TEST(cab_reader, reads_what_gcab_writes) {
    NEEDS("gcab");
    temporary_folder folder;
    std::map<std::string, std::string> sources;
    std::string text, noise;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7 % 1000) + " of text\n";
    std::uint32_t state = 1;
    for (int i = 0; i < 150000; ++i)
        noise += static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    sources = {{"EMPTY.TXT", ""}, {"ONE.TXT", "x"}, {"TEXT.TXT", text}, {"NOISE.BIN", noise}};
    std::vector<std::string> names;
    for (auto& [name, bytes] : sources) {
        write_file(folder / name, bytes);
        names.push_back(name);
        bytes = file_digest(bytes);
    }
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        std::vector<std::string> arguments = {compressed ? "-cz" : "-c", "OUT.CAB"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        ASSERT_EQ(run_program("gcab", arguments, folder.path()).exit_code, 0);
        const auto read = read_cabinet(folder / "OUT.CAB");
        EXPECT_TRUE(read->report.failed.empty() && read->report.archive.empty());
        EXPECT_EQ(good_members(*read), sources);
        EXPECT_EQ(read->output.members[0].method, compressed ? "MSZIP" : "None");
        std::filesystem::remove(folder / "OUT.CAB");
    }
}

// An MSZIP folder of many blocks, one byte of a middle block changed: its checksum fails that
// block, so the file over it and the one after it (whose matches reach back through it) fail,
// the file before it comes out whole.
TEST(cab_reader, a_changed_byte_of_an_mszip_block_fails_what_lies_over_and_after_it) {
    NEEDS("gcab");
    temporary_folder folder;
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "line " + std::to_string(i) + " of the text\n";
    write_file(folder / "A.TXT", "a small file before the rest\n");
    write_file(folder / "B.TXT", text);
    write_file(folder / "C.TXT", text.substr(0, 4000));
    ASSERT_EQ(
        run_program("gcab", {"-cz", "OUT.CAB", "A.TXT", "B.TXT", "C.TXT"}, folder.path()).exit_code,
        0);
    std::string bytes = read_file(folder / "OUT.CAB");
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    write_file(folder / "BAD.CAB", bytes);
    const auto read = read_cabinet(folder / "BAD.CAB");
    EXPECT_EQ(read->report.failed.size(), 2u);
    std::map<std::string, std::string> whole = {
        {"A.TXT", file_digest("a small file before the rest\n")}};
    EXPECT_EQ(good_members(*read), whole);
}

}  // namespace
}  // namespace archive::cab
