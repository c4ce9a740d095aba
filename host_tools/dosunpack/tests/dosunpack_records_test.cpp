// What dosunpack tells an archivist: the listing's and report's sizes and CRCs against lsar's
// (Debian's unar) for the fixtures, the report against its JSON Schema (Debian's
// python3-jsonschema), --test finding the members unpacking finds bad and writing nothing, the
// hashes of what is written, and names of other code pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

const std::string dosunpack = (test_support::build_directory() / "bin" / "dosunpack").string();
const fs::path schema =
    fs::path(ZOKI_SOURCE_DIRECTORY) / "host_tools" / "dosunpack" / "dosunpack_report.schema.json";

// A member as a report or a peer gives it.
struct member_facts {
    long long size = -1;
    std::string crc;    // as stored, 8 upper-case hex digits; empty when not given
    std::string bytes;  // handed out
    std::string crc_computed;
    std::string outcome;
    std::string hash;
    std::string raw;
    std::string dos_name;
    bool operator==(const member_facts&) const = default;
};

std::string upper_case(std::string text) {
    for (char& character : text) character = static_cast<char>(std::toupper(character));
    return text;
}

std::string field(const std::string& object, const std::string& key) {
    const std::regex pattern("\"" + key + "\": (\"((?:[^\"\\\\]|\\\\.)*)\"|[-0-9.a-z]+)");
    std::smatch match;
    if (!std::regex_search(object, match, pattern)) return {};
    return match[2].matched ? match[2].str() : match[1].str();
}

// name (in upper case) -> facts of every member in the report's lines.
std::map<std::string, member_facts> report_members(const std::string& report) {
    std::map<std::string, member_facts> members;
    std::size_t at = 0;
    while ((at = report.find("{\"name\": ", at)) != std::string::npos) {
        const std::size_t end = report.find('}', at);
        const std::string object = report.substr(at, end - at);
        member_facts facts;
        const std::string size = field(object, "size");
        facts.size = size == "null" || size.empty() ? -1 : std::stoll(size);
        facts.crc = field(object, "crc_stored");
        if (facts.crc == "null") facts.crc.clear();
        facts.bytes = field(object, "bytes");
        facts.crc_computed = field(object, "crc_computed");
        facts.outcome = field(object, "outcome");
        facts.hash = field(object, "hash");
        facts.raw = field(object, "raw");
        facts.dos_name = field(object, "dos_name");
        members[upper_case(field(object, "name"))] = facts;
        at = end;
    }
    return members;
}

// What lsar -j says of a file member: its size, packed size, stored CRC (8 upper-case hex
// digits), modification time ("YYYY-MM-DD HH:MM:SS", read in UTC: the DOS time as stored) and
// DOS attributes (-1 when none).
struct peer_facts {
    long long size = -1;
    long long packed = -1;
    std::string crc;
    std::string time;
    long long attributes = -1;
};

// name (in upper case: the LZH reader writes MS-DOS names in lower case, as LHA for UNIX does)
// -> what lsar -j lists of every file; its JSON has one key a line, the members' keys one
// level inside the list.
std::map<std::string, peer_facts> lsar_members(const fs::path& archive) {
    const std::string listing = test_support::command_output(
        "TZ=UTC lsar -e IBM437 -j " + test_support::shell_quoted(archive.string()));
    std::map<std::string, peer_facts> members;
    std::istringstream lines(listing);
    std::string name;
    peer_facts facts;
    bool folder = false;
    int depth = 0;
    const std::regex pair(R"re(^\s*"(\w+)": ("(.*)"|(-?[0-9]+)),?$)re");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.find('{') != std::string::npos) {
            ++depth;
        } else if (line.find('}') != std::string::npos) {
            if (--depth == 1 && !name.empty() && !folder) members[upper_case(name)] = facts;
            if (depth == 1) {
                name.clear();
                facts = {};
                folder = false;
            }
        } else if (depth == 2 && std::regex_match(line, match, pair)) {
            const std::string key = match[1];
            const long long number = match[4].matched ? std::stoll(match[4]) : -1;
            if (key == "XADFileName") name = match[3];
            if (key == "XADFileSize") facts.size = number;
            if (key == "XADCompressedSize") facts.packed = number;
            if (key == "XADLastModificationDate") facts.time = match[3].str().substr(0, 19);
            if (key == "XADDOSFileAttributes") facts.attributes = number;
            if (key == "XADIsDirectory" && number == 1) folder = true;
            if (key.ends_with("Attributes") && number > 0 && (number & 0x10)) folder = true;
            if (key.ends_with("CRC32") || key.ends_with("CRC16")) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08llX",
                              static_cast<unsigned long long>(number) & 0xFFFFFFFF);
                facts.crc = hex;
            }
        }
    }
    return members;
}

// name (upper case) -> the columns of the listing's lines: size, packed size, method, CRC,
// date, time, attributes.
std::map<std::string, std::vector<std::string>> listing_columns(const std::string& listing) {
    std::map<std::string, std::vector<std::string>> members;
    const std::regex line_pattern(
        R"(^.*?: +(\S+) +(\S+) +(\S+) +(\S+) +(\S+) +(\S+) +(\S+) +(.*)$)");
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.starts_with("dosunpack: ") || !std::regex_match(line, match, line_pattern))
            continue;
        members[upper_case(match[8])] = {match[1], match[2], match[3], match[4],
                                         match[5], match[6], match[7]};
    }
    return members;
}

// Every line of the report checked against the schema; empty when all are valid.
std::string schema_problems(const fs::path& report) {
    return test_support::command_output(
        "/usr/bin/python3 -c 'import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "for line in open(sys.argv[2]):\n"
        "    for error in jsonschema.Draft202012Validator(schema).iter_errors(json.loads(line)):\n"
        "        print(error.message)' " +
        test_support::shell_quoted(schema.string()) + " " +
        test_support::shell_quoted(report.string()) + " 2>&1");
}

class dosunpack_records : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool :
             {"lsar", "zip", "arj", "jlha", "arc", "/usr/bin/python3", "sha256sum"}) {
            if (!test_support::have_program(tool)) GTEST_SKIP() << tool << " is missing";
        }
        if (test_support::command_output("/usr/bin/python3 -c 'import jsonschema' 2>&1") != "")
            GTEST_SKIP() << "python3-jsonschema is missing";
    }
    test_support::program_result run(const std::vector<std::string>& arguments) {
        return test_support::run_program(dosunpack, arguments, folder.path());
    }
    test_support::temporary_folder folder{"records"};
};

}  // namespace

TEST_F(dosunpack_records, the_listing_and_report_give_what_lsar_reads_and_keep_the_schema) {
    const fs::path fixtures = test_support::fixture_directory();
    const struct {
        const char* archive;
    } archives[] = {
        {"zip/Zip.deflate.zip"},  {"zip/Zip.shrink.zip"},
        {"zip/Zip.implode.zip"},  {"zip/Zip.reduce1.zip"},
        {"lzh/lha213/lh5.lzh"},   {"lzh/lha213/subdir.lzh"},
        {"lzh/lharc113/lh1.lzh"}, {"lzh/lha255e/lh5.lzh"},
        {"pak/license.pak"},      {"pak/license_crushed.pak"},
        {"rar/Rar15.rar"},        {"rar/Rar2.rar"},
        {"rar/Rar4.rar"},         {"rar/Rar5.solid.rar"},
        {"zoo/zoo-lzw.zoo"},      {"zoo/zoo-lh5.zoo"},
        {"zoo/zoo-stored.zoo"},   {"zoo/sample.zoo"},
    };
    // And archives the peers' writers make here: ARJ and ARC have no fixtures of their own.
    write_file(folder / "src" / "a.txt", "listed by lsar\n");
    write_file(folder / "src" / "b.txt", std::string(5000, 'b'));
    test_support::command_output("cd " + test_support::shell_quoted((folder / "src").string()) +
                                 " && arj a -y ../made.arj a.txt b.txt >/dev/null && arc a "
                                 "../made.arc a.txt b.txt >/dev/null 2>&1");
    std::vector<std::string> paths;
    for (const auto& row : archives) paths.push_back((fixtures / row.archive).string());
    paths.push_back((folder / "made.arj").string());
    paths.push_back((folder / "made.arc").string());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const fs::path archive = path;
        if (!fs::exists(archive)) {
            ADD_FAILURE() << "fixture missing";
            continue;
        }
        const fs::path report = folder / (archive.filename().string() + ".jsonl");
        const auto listed = test_support::command_output(
            "cd " + test_support::shell_quoted(folder.path()) + " && TZ=UTC " +
            test_support::shell_quoted(dosunpack) + " --list " +
            test_support::shell_quoted(archive.string()) + " --report " +
            test_support::shell_quoted(report.string()) + " --hash sha256");
        const auto columns = listing_columns(listed);
        const auto ours = report_members(read_file(report));
        const auto theirs = lsar_members(archive);
        ASSERT_FALSE(theirs.empty());
        for (const auto& [name, facts] : theirs) {
            SCOPED_TRACE(name);
            if (!ours.contains(name) || !columns.contains(name)) {
                ADD_FAILURE() << "reported " << ours.contains(name) << ", listed "
                              << columns.contains(name) << ": " << listed;
                continue;
            }
            const member_facts& reported = ours.at(name);
            const std::vector<std::string>& column = columns.at(name);
            // The bytes read and their CRC, for every format.
            EXPECT_EQ(reported.bytes, std::to_string(facts.size));
            EXPECT_EQ(reported.crc_computed, facts.crc);
            EXPECT_EQ(reported.outcome, "listed");
            EXPECT_EQ(reported.hash.size(), 64u);
            EXPECT_EQ(column[0], std::to_string(facts.size));
            // What the headers store.
            EXPECT_EQ(reported.size, facts.size);
            EXPECT_EQ(reported.crc, facts.crc);
            EXPECT_EQ(column[1], std::to_string(facts.packed));
            EXPECT_EQ(column[3], facts.crc);
            if (column[4] != "-") {
                // RAR 5 keeps finer times than DOS's steps of two seconds: the DOS time is the
                // step it falls in.
                std::string time = facts.time;
                if (path.ends_with("rar/Rar5.solid.rar") && time.size() == 19 &&
                    (time[18] - '0') % 2 == 1)
                    --time[18];
                EXPECT_EQ(column[4] + " " + column[5], time);
            }
            if (facts.attributes >= 0 && facts.attributes < 0x100) {
                std::string letters;
                for (int bit = 0; bit < 6; ++bit)
                    letters += (facts.attributes >> bit) & 1 ? "RHSVDA"[bit] : '-';
                EXPECT_EQ(column[6], letters);
            }
        }
        EXPECT_EQ(schema_problems(report), "");
    }
}

namespace {

// The value of a key of the archive's own (outside its results) in a report line, as JSON.
std::string archive_field(const std::string& line, const std::string& key) {
    return test_support::command_output(
        "/usr/bin/python3 -c 'import json, sys; "
        "print(json.dumps(json.loads(sys.argv[1])[sys.argv[2]], "
        "ensure_ascii=False), end=\"\")' " +
        test_support::shell_quoted(line) + " " + key);
}

}  // namespace

// unar reads no FAT disk: its listing is checked against 7z -slt's (sizes, times, attributes;
// FAT stores no CRC), on a floppy mcopy writes with a read-only and a hidden file.
TEST_F(dosunpack_records, the_listing_of_a_fat_disk_gives_what_7z_reads) {
    if (!test_support::have_program("7z") || !test_support::have_program("mcopy"))
        GTEST_SKIP() << "7z or mcopy is missing";
    write_file(folder / "a.txt", "read only\n");
    write_file(folder / "b.txt", std::string(70000, 'b'));
    test_support::command_output(
        "cd " + test_support::shell_quoted(folder.path()) +
        " && mkfs.fat -C d.img 1440 >/dev/null && mmd -i d.img ::DOCS && mcopy -i d.img a.txt "
        "::A.TXT && mcopy -i d.img b.txt ::DOCS/B.TXT && mattrib -i d.img +r ::A.TXT && "
        "mattrib -i d.img +h ::DOCS/B.TXT");
    const auto columns = listing_columns(test_support::command_output(
        "cd " + test_support::shell_quoted(folder.path()) + " && TZ=UTC " +
        test_support::shell_quoted(dosunpack) + " --list d.img"));
    std::istringstream lines(test_support::command_output(
        "cd " + test_support::shell_quoted(folder.path()) + " && TZ=UTC 7z l -slt d.img"));
    std::map<std::string, std::map<std::string, std::string>> theirs;  // path -> key -> value
    std::string path;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find(" = ");
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 3);
        if (key == "Path") path = value;
        if (!path.empty() && path != "d.img") theirs[upper_case(path)][key] = value;
    }
    // Folders are not listed as members (as with lsar above).
    std::erase_if(theirs, [](const auto& entry) {
        return entry.second.at("Attributes").find('D') != std::string::npos;
    });
    EXPECT_EQ(theirs.size(), 2u);
    for (const auto& [name, facts] : theirs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(columns.contains(name));
        const std::vector<std::string>& column = columns.at(name);
        std::string letters;
        for (const char letter : column[6])
            if (letter != '-') letters += letter;
        std::string wanted = facts.at("Attributes");
        std::sort(letters.begin(), letters.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(letters, wanted);
        EXPECT_EQ(column[4] + " " + column[5], facts.at("Modified"));
        EXPECT_EQ(column[0], facts.at("Size"));
    }
}

TEST_F(dosunpack_records, the_report_gives_the_version_its_headers_state_and_its_pronom_record) {
    const fs::path fixtures = test_support::fixture_directory();
    write_file(folder / "a.txt", "version\n");
    test_support::command_output("cd " + test_support::shell_quoted(folder.path()) +
                                 " && arj a -y a.arj a.txt >/dev/null && mkfs.fat -C a.img 1440 "
                                 ">/dev/null && mcopy -i a.img a.txt ::A.TXT");
    const struct {
        fs::path archive;
        const char* version;  // as JSON
        const char* pronom;
    } cases[] = {
        {fixtures / "zip/Zip.deflate.zip", "\"2.0\"", "\"x-fmt/263\""},
        {fixtures / "rar/Rar15.rar", "\"1.5\"", "null"},
        {fixtures / "rar/Rar2.rar", "\"2.0\"", "\"x-fmt/264\""},
        {fixtures / "rar/Rar4.rar", "\"2.9\"", "\"fmt/411\""},
        {fixtures / "rar/Rar5.solid.rar", "\"5\"", "\"fmt/613\""},
        {fixtures / "lzh/lha213/lh5.lzh", "\"level 1\"", "\"fmt/626\""},
        {fixtures / "pak/license.pak", "null", "null"},
        {folder / "a.arj", "\"11\"", "\"fmt/610\""},  // as Debian's arj numbers itself
        {folder / "a.img", "\"FAT12\"", "\"fmt/1087\""},
        // the most the header and the members need: LZW 1.0, lh5 2.1
        {fixtures / "zoo/zoo-lzw.zoo", "\"2.0\"", "\"x-fmt/269\""},
        {fixtures / "zoo/zoo-lh5.zoo", "\"2.1\"", "\"x-fmt/269\""},
        {fixtures / "szdd/WORDS.TXT_", "null", "\"fmt/462\""},
        {fixtures / "kwaj/f11.kwj", "null", "\"fmt/469\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.string());
        const auto result = run({"--list", c.archive.string(), "--report", "r.jsonl"});
        EXPECT_EQ(result.exit_code, 0) << result.output;
        const std::string line = read_file(folder / "r.jsonl");
        EXPECT_EQ(archive_field(line, "format_version"), c.version);
        EXPECT_EQ(archive_field(line, "pronom"), c.pronom);
        EXPECT_EQ(archive_field(line, "damage"), "null");
        EXPECT_EQ(archive_field(line, "salvage"), "null");
    }
}

// Damage as the readers find it, and what still came out whole.
TEST_F(dosunpack_records, the_report_lists_the_damage_and_what_came_out_whole) {
    const fs::path fixtures = test_support::fixture_directory();
    fs::create_directories(folder / "set");
    for (const char* part : {"Rar4.multi.part01.rar", "Rar4.multi.part02.rar"})
        fs::copy_file(fixtures / "rar" / part, folder / "set" / part);
    write_file(folder / "a.txt", std::string(4000, 'a'));
    test_support::command_output("cd " + test_support::shell_quoted(folder.path()) +
                                 " && mkfs.fat -C a.img 1440 >/dev/null && mcopy -i a.img a.txt "
                                 "::A.TXT && head -c 100000 a.img >cut.img");
    const struct {
        fs::path archive;
        const char* damage;   // as JSON
        const char* salvage;  // as JSON
    } cases[] = {
        // The member the missing volume cuts short, and the set; the member before is whole.
        {folder / "set/Rar4.multi.part01.rar",
         R"(["jpg/test.jpg: volume Rar4.multi.part03.rar is missing", )"
         R"("volume Rar4.multi.part03.rar is missing"])",
         R"(["exe/test.exe"])"},
        // The disk's one file lies before the cut.
        {folder / "cut.img", R"(["The image is cut short: 1374560 bytes of the disk are missing"])",
         R"(["A.TXT"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.string());
        run({"--test", c.archive.string(), "--report", "r.jsonl"});
        const std::string line = read_file(folder / "r.jsonl");
        EXPECT_EQ(archive_field(line, "damage"), c.damage) << line;
        EXPECT_EQ(archive_field(line, "salvage"), c.salvage) << line;
        EXPECT_EQ(schema_problems(folder / "r.jsonl"), "");
    }
}

// Each reader's archive: the version its headers state, and damage said (not a refusal) for a
// copy with a byte of its packed data changed, at three fifths of the file, or, for a format
// that keeps no check of its data, cut there.
TEST_F(dosunpack_records, each_reader_states_its_version_and_tells_damage_from_refusal) {
    const fs::path fixtures = test_support::fixture_directory();
    const struct {
        const char* archive;
        const char* version;  // as JSON
        bool cut = false;
    } cases[] = {
        {"zoo/zoo-lh5.zoo", "\"2.1\""},  {"cab/normal_2files_2folders.cab", "\"1.3\""},
        {"uc2/normal.uc2", "\"2.00\""},  {"ace/license1.ace", "\"1.0\""},
        {"ace/license2.ace", "\"2.0\""}, {"szdd/WORDS.TXT_", "null", true},
        {"kwaj/f11.kwj", "null"},        {"ha/hsc.ha", "null"},
        {"sqz/license_m1.sqz", "\"1\""}, {"hyp/license.hyp", "\"2.5\""},
        {"cpm/license.sq", "null"},      {"cpm/CRUNCH.CZM", "null"},
        {"cpm/crlzh20.lbr", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path archive = fixtures / c.archive;
        run({"--test", archive.string(), "--report", "r.jsonl"});
        std::string line = read_file(folder / "r.jsonl");
        EXPECT_EQ(archive_field(line, "format_version"), c.version);
        EXPECT_EQ(archive_field(line, "damage"), "null") << line;
        std::string bytes = read_file(archive);
        if (c.cut)
            bytes.resize(bytes.size() * 3 / 5);
        else
            bytes[bytes.size() * 3 / 5] ^= 0x55;
        const fs::path damaged = folder / ("bad-" + archive.filename().string());
        write_file(damaged, bytes);
        run({"--test", damaged.string(), "--report", "r.jsonl"});
        line = read_file(folder / "r.jsonl");
        EXPECT_NE(archive_field(line, "damage"), "null") << line;
        fs::remove(damaged);
    }
}

TEST_F(dosunpack_records, a_test_finds_the_members_unpacking_finds_bad_and_writes_nothing) {
    write_file(folder / "good.txt", std::string(3000, 'g'));
    // Bytes that do not pack: every tool stores them as they are.
    std::string noise(3000, '\0');
    std::uint32_t state = 7;
    for (char& byte : noise) {
        state = state * 1103515245 + 12345;
        byte = static_cast<char>(state >> 24);
    }
    write_file(folder / "bad.txt", noise);
    const struct {
        const char* archive;
        const char* command;
    } formats[] = {
        {"a.zip", "zip -q -0 in/a.zip good.txt bad.txt"},
        {"a.arj", "arj a -y -m0 in/a.arj good.txt bad.txt"},
        {"a.lzh", "jlha -aq in/a.lzh good.txt bad.txt"},
        {"a.arc", "arc a in/a.arc good.txt bad.txt"},
    };
    fs::create_directories(folder / "in");
    for (const auto& format : formats) {
        test_support::command_output("cd " + test_support::shell_quoted(folder.path()) + " && " +
                                     format.command + " >/dev/null 2>&1");
        // A byte of bad.txt's stored data changed: its CRC no longer holds.
        std::string bytes = read_file(folder / "in" / format.archive);
        const std::size_t data = bytes.find(noise);
        ASSERT_NE(data, std::string::npos) << format.archive;
        bytes[data + 1500] ^= 0x55;
        write_file(folder / "in" / format.archive, bytes);
    }
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "flat");
        std::vector<std::string> testing = {"--test", "in", "-o", "tested", "--report", "t.jsonl"};
        if (recursive) testing.push_back("-r");
        const auto tested = run(testing);
        EXPECT_EQ(tested.exit_code, 1) << tested.output;
        EXPECT_FALSE(fs::exists(folder / "tested")) << "a test made its destination";
        EXPECT_NE(tested.output.find("dosunpack: 0 tested, 4 failed"), std::string::npos)
            << tested.output;
        fs::remove_all(folder / "out");
        const auto unpacked = run({"in", "-o", "out", "--report", "u.jsonl"});
        EXPECT_EQ(unpacked.exit_code, 1) << unpacked.output;
        const auto outcomes = [](const std::string& report) {
            std::set<std::string> bad;
            std::istringstream lines(report);
            for (std::string line; std::getline(lines, line);) {
                for (const auto& [name, facts] : report_members(line))
                    if (facts.outcome == "failed") bad.insert(field(line, "source") + ": " + name);
            }
            return bad;
        };
        EXPECT_EQ(outcomes(read_file(folder / "t.jsonl")),
                  (std::set<std::string>{"in/a.arc: BAD.TXT", "in/a.arj: BAD.TXT",
                                         "in/a.lzh: BAD.TXT", "in/a.zip: BAD.TXT"}));
        EXPECT_EQ(outcomes(read_file(folder / "t.jsonl")), outcomes(read_file(folder / "u.jsonl")));
        EXPECT_EQ(schema_problems(folder / "t.jsonl"), "");
    }
}

// RAR 1.3 archives, which no peer here reads: the format by its own name, and each member's
// stored 16-bit sum computed again over the bytes read.
TEST_F(dosunpack_records, rar13_members_carry_their_sums) {
    const fs::path fixtures = test_support::fixture_directory() / "rar";
    const struct {
        const char* archive;
        std::vector<std::string> names;
    } archives[] = {
        {"rar13-multifil.rar", {"HELLO.TXT", "TINY.TXT"}},
        {"rar13-solid.rar", {"BIG80K.TXT", "HELLO.TXT", "TINY.TXT"}},
        {"rar13-cmultiv.rar", {"CMULTI.TXT"}},
    };
    for (const auto& [archive, names] : archives) {
        SCOPED_TRACE(archive);
        const auto listed = run({"--list", (fixtures / archive).string(), "--report", "r.jsonl"});
        EXPECT_EQ(listed.exit_code, 0) << listed.output;
        const std::string report = read_file(folder / "r.jsonl");
        EXPECT_EQ(field(report, "format"), "RAR 1.3");
        const auto members = report_members(report);
        for (const std::string& name : names) {
            const member_facts facts = members.contains(name) ? members.at(name) : member_facts{};
            EXPECT_EQ(facts.crc.substr(0, 4), "0000") << name << ": " << report;
            EXPECT_EQ(facts.crc_computed, facts.crc) << name;
        }
        EXPECT_EQ(schema_problems(folder / "r.jsonl"), "");
        fs::remove(folder / "r.jsonl");
    }
}

// Fixtures made by the formats' own writers, each with a byte of its packed data changed (at
// three fifths of the file, inside the data of a member), and a floppy image cut short.
TEST_F(dosunpack_records, a_damaged_fixture_of_each_format_fails_the_same_members_tested) {
    const fs::path fixtures = test_support::fixture_directory();
    fs::create_directories(folder / "in");
    const std::vector<std::string> archives = {
        "zip/Zip.deflate.zip", "lzh/lha213/lh5.lzh", "pak/license.pak",   "rar/Rar15.rar",
        "rar/Rar2.rar",        "rar/Rar4.rar",       "rar/Rar5.solid.rar"};
    for (const std::string& archive : archives) {
        std::string bytes = read_file(fixtures / archive);
        bytes[bytes.size() * 3 / 5] ^= 0x55;
        write_file(folder / "in" / fs::path(archive).filename(), bytes);
    }
    write_file(folder / "big.txt", std::string(300000, 'b'));
    test_support::command_output("cd " + test_support::shell_quoted(folder.path()) +
                                 " && mkfs.fat -C a.img 1440 >/dev/null && mcopy -i a.img big.txt "
                                 "::BIG.TXT && head -c 200000 a.img >in/cut.img");
    const auto tested = run({"--test", "in", "--report", "t.jsonl"});
    EXPECT_EQ(tested.exit_code, 1) << tested.output;
    EXPECT_NE(tested.output.find("dosunpack: 0 tested, 8 failed"), std::string::npos)
        << tested.output;
    std::set<std::string> there;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        there.insert(entry.path().filename().string());
    EXPECT_EQ(there, (std::set<std::string>{"a.img", "big.txt", "in", "t.jsonl"}))
        << "a test wrote into its folder";
    const auto unpacked = run({"in", "-o", "out", "--report", "u.jsonl"});
    EXPECT_EQ(unpacked.exit_code, 1) << unpacked.output;
    // source -> the members that failed, and whether damage was found.
    const auto outcomes = [](const std::string& report) {
        std::map<std::string, std::pair<std::set<std::string>, bool>> bad;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            auto& [members, damaged] = bad[field(line, "source")];
            for (const auto& [name, facts] : report_members(line))
                if (facts.outcome == "failed") members.insert(name);
            damaged = line.find("\"damage\": null") == std::string::npos;
        }
        return bad;
    };
    const auto by_test = outcomes(read_file(folder / "t.jsonl"));
    EXPECT_EQ(by_test, outcomes(read_file(folder / "u.jsonl")));
    EXPECT_EQ(by_test.size(), archives.size() + 1);
    for (const auto& [source, bad] : by_test) {
        SCOPED_TRACE(source);
        EXPECT_TRUE(bad.second) << "no damage said";
    }
    EXPECT_EQ(schema_problems(folder / "t.jsonl"), "");
}

// With the names DIR shows for what was written.
TEST_F(dosunpack_records, hashes_are_of_the_bytes_written_and_of_the_archive) {
    write_file(folder / "one.txt", "the first member\n");
    write_file(folder / "Second member.txt", std::string(100000, 'z'));
    test_support::command_output("cd " + test_support::shell_quoted(folder.path()) +
                                 " && mkdir in && zip -q in/x.zip one.txt 'Second member.txt'");
    for (const std::string tool : {"sha256", "sha1", "md5"}) {
        SCOPED_TRACE(tool);
        fs::remove_all(folder / "out");
        const auto result = run({"in", "-o", "out", "--hash", tool, "--report", "r.jsonl"});
        ASSERT_EQ(result.exit_code, 0) << result.output;
        const std::string report = read_file(folder / "r.jsonl");
        const auto sum = [&](const fs::path& file) {
            const std::string line = test_support::command_output(
                tool + "sum " + test_support::shell_quoted(file.string()));
            return line.substr(0, line.find(' '));
        };
        const auto members = report_members(report);
        EXPECT_EQ(members.at("ONE.TXT").dos_name, "ONE.TXT");
        EXPECT_EQ(members.at("SECOND MEMBER.TXT").dos_name, "SECOND~1.TXT");
        for (const std::string name : {"one.txt", "Second member.txt"}) {
            ASSERT_TRUE(members.contains(upper_case(name))) << report;
            EXPECT_EQ(members.at(upper_case(name)).hash, sum(folder / "out" / "x.zip" / name))
                << name;
        }
        EXPECT_NE(report.find("\"hash\": {\"algorithm\": \"" + tool + "\", \"digest\": \"" +
                              sum(folder / "in" / "x.zip") + "\"}"),
                  std::string::npos)
            << report;
        EXPECT_EQ(schema_problems(folder / "r.jsonl"), "");
    }
}

namespace {

// Each maker writes the name's bytes as they are: arj and zip those of the file's name on
// Linux (zip marks the archive made on Unix and the bytes are no UTF-8), mtools those its
// code page gives for the name, and for Shift-JIS, which mtools does not write, the disk's
// 8.3 entry is written over with them.
void make_named_archive(const fs::path& work, const std::string& maker, const std::string& raw,
                        const std::string& page, const std::string& name, const std::string& text) {
    const std::string into = test_support::shell_quoted(work.string());
    if (maker == "arj" || maker == "zip") {
        write_file(work / "src" / raw, text);
        test_support::command_output(
            "cd " + into + "/src && " +
            (maker == "arj" ? "arj a -y -r ../a.arj *" : "zip -q -r ../a.zip .") +
            " >/dev/null 2>&1");
        return;
    }
    const std::string image = (work / "a.img").string();
    test_support::command_output("mkfs.fat -C " + test_support::shell_quoted(image) +
                                 " 1440 >/dev/null");
    write_file(work / "mtoolsrc",
               (page == "932" ? "" : "DEFAULT_CODEPAGE=" + page + "\n") + "MTOOLS_NO_VFAT=1\n");
    write_file(work / "file", text);
    const std::string mtools = "cd " + into + " && LC_ALL=C.UTF-8 MTOOLSRC=mtoolsrc ";
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        test_support::command_output(mtools + "mmd -i a.img " +
                                     test_support::shell_quoted("::" + name.substr(0, slash)));
    const std::string base = raw.substr(0, raw.find('.'));
    test_support::command_output(
        mtools + "mcopy -i a.img file " +
        test_support::shell_quoted(
            "::" + (page == "932" ? std::string(base.size(), 'Q') + ".TXT" : name)));
    if (page != "932") return;
    std::string disk = read_file(image);
    const std::string entry = std::string(base.size(), 'Q') + std::string(8 - base.size(), ' ');
    const std::size_t at = disk.find(entry + "TXT");
    ASSERT_NE(at, std::string::npos);
    disk.replace(at, base.size(), base);
    write_file(image, disk);
}

}  // namespace

TEST_F(dosunpack_records, names_of_other_code_pages_are_decoded_as_told) {
    if (!test_support::have_program("mkfs.fat") || !test_support::have_program("mcopy"))
        GTEST_SKIP() << "mkfs.fat or mcopy is missing";
    const struct {
        std::string maker;  // arj, zip, or fat (a floppy image)
        std::string raw;    // the name's bytes in its code page, '/' between folders
        std::string page;
        std::string name;  // as it should come out
    } cases[] = {
        {"arj", "\x8F\x90\x88\x82\x85\x92.TXT", "866", "ПРИВЕТ.TXT"},
        {"arj", "\x83\x65\x83\x58\x83\x67.TXT", "932", "テスト.TXT"},
        {"arj", "\x82\xA0\x82\xA2.TXT", "932", "あい.TXT"},
        {"arj", "\x9A\x8E.TXT", "850", "ÜÄ.TXT"},
        {"zip", "\x8F\x90\x88\x82\x85\x92.TXT", "866", "ПРИВЕТ.TXT"},
        {"zip", "\x8F\x80\x8F\x8A\x80/\xAF\xA8\xE1\xEC\xAC\xAE.TXT", "866", "ПАПКА/письмо.TXT"},
        {"zip", "\x83\x65\x83\x58\x83\x67.TXT", "932", "テスト.TXT"},
        {"fat", "\x8F\x90\x88\x82\x85\x92.TXT", "866", "ПРИВЕТ.TXT"},
        {"fat", "\x8F\x80\x8F\x8A\x80/\x8F\x88\x91\x9C\x8C\x8E.TXT", "866", "ПАПКА/ПИСЬМО.TXT"},
        {"fat", "\x83\x65\x83\x58\x83\x67.TXT", "932", "テスト.TXT"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maker + " " + c.page + " " + c.name);
        const fs::path work = folder / std::to_string(++number);
        fs::create_directories(work / "src");
        const std::string text = "named in " + c.page + "\n";
        make_named_archive(work, c.maker, c.raw, c.page, c.name, text);
        const std::string archive = c.maker == "fat" ? "a.img" : "a." + c.maker;
        const auto result = test_support::run_program(
            dosunpack, {archive, "-o", "out", "--codepage", c.page, "--report", "r.jsonl"}, work);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_EQ(read_file(work / "out" / archive / c.name), text);
        const auto members = report_members(read_file(work / "r.jsonl"));
        ASSERT_TRUE(members.contains(upper_case(c.name))) << read_file(work / "r.jsonl");
        // The bytes as stored: ARJ keeps '/' between folders, a FAT path is put together
        // with '\'.
        std::string hex;
        for (const char byte : c.raw) {
            char two[3];
            std::snprintf(
                two, sizeof two, "%02x",
                byte == '/' && c.maker == "fat" ? '\\' : static_cast<unsigned char>(byte));
            hex += two;
        }
        EXPECT_EQ(members.at(upper_case(c.name)).raw, hex);
        EXPECT_NE(read_file(work / "r.jsonl")
                      .find("\"code_page\": {\"page\": \"" + c.page + "\", \"picked\": false}"),
                  std::string::npos);
        EXPECT_EQ(schema_problems(work / "r.jsonl"), "");
    }
}

TEST_F(dosunpack_records, a_read_only_member_loses_its_write_permission_when_told) {
    write_file(folder / "kept.txt", "read only\n");
    write_file(folder / "free.txt", "writable\n");
    fs::permissions(folder / "kept.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    test_support::command_output("cd " + test_support::shell_quoted(folder.path()) +
                                 " && mkdir in && zip -q in/x.zip kept.txt free.txt");
    const auto writable = [](const fs::path& file) {
        return (fs::status(file).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    for (const bool told : {false, true}) {
        SCOPED_TRACE(told ? "--attributes" : "without");
        fs::remove_all(folder / "out");
        std::vector<std::string> words = {"in", "-o", "out", "--report", "r.jsonl"};
        if (told) words.push_back("--attributes");
        const auto result = run(words);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_EQ(read_file(folder / "out" / "x.zip" / "kept.txt"), "read only\n");
        EXPECT_EQ(writable(folder / "out" / "x.zip" / "kept.txt"), !told);
        EXPECT_TRUE(writable(folder / "out" / "x.zip" / "free.txt"));
        EXPECT_NE(read_file(folder / "r.jsonl").find("\"attributes\": 1,"), std::string::npos)
            << read_file(folder / "r.jsonl");
    }
}
