// The ZOO reader on the archives ZOO 2.10 wrote (the fixtures: LZW, lh5, stored, comments,
// deleted entries), on 1.x archives and hostile ones of our own writer, and on every fixture
// cut short: each member comes out whole and checked or fails, and no cut passes as whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/decoding/crc.h"
#include "archive/decoding/test_outputs.h"
#include "archive/tests/recording_report.h"
#include "archive/zoo/zoo_lzw.h"
#include "archive/zoo/zoo_reader.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"

namespace archive::zoo {
namespace {

namespace decoding = archive::decoding;
using archive::test_helpers::recording_report;

struct read_result {
    decoding::memory_output output;
    recording_report report;
    std::string comment;
    std::map<std::string, std::string> comments;
};

// The output with the headers it was told of kept beside the members.
class described_output final : public archive::member_output {
  public:
    explicit described_output(read_result& into) : into_(into) {}
    void describe_archive(std::string_view comment) override { into_.comment = comment; }
    void describe_member(const archive::member_header& header) override {
        if (!header.comment.empty()) into_.comments[std::string(header.name)] = header.comment;
    }
    void set_member_time(std::int64_t seconds) override { into_.output.set_member_time(seconds); }
    void make_directory(std::string_view name) override { into_.output.make_directory(name); }
    bool open_member(std::string_view name, std::uint64_t size) override {
        return into_.output.open_member(name, size);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        return into_.output.write_member(bytes);
    }
    void close_member(bool good) override { into_.output.close_member(good); }

  private:
    read_result& into_;
};

std::unique_ptr<read_result> read_bytes(const std::string& bytes) {
    auto result = std::make_unique<read_result>();
    const decoding::memory_input input(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    described_output output(*result);
    read_zoo(input, true, output, result->report);
    return result;
}

std::string fixture(const std::string& name) {
    return test_support::read_file(test_support::fixture_directory() / "zoo" / name);
}

// The files ZOO 2.10 packed into the fixtures made here, by name: their sizes and CRC-16s.
const std::map<std::string, std::pair<std::size_t, std::uint16_t>> made_here = {
    {"EMPTY.DAT", {0, 0x0000}},
    {"README.TXT", {46, 0x677C}},
    {"bin/noise.bin", {3000, 0xEF6F}},
    {"bin/runs.dat", {25000, 0x38B3}},
    {"docs/A long file name.txt", {1000, 0x5AE7}},
    {"docs/sub/words.txt", {60005, 0x347C}},
};

TEST(zoo_reader, unpacks_every_member_zoo_wrote_in_each_method) {
    const struct {
        const char* archive;
        std::vector<std::string> members;  // of made_here
        std::vector<std::string> notes;
    } rows[] = {
        {"zoo-lzw.zoo",
         {"EMPTY.DAT", "README.TXT", "bin/noise.bin", "bin/runs.dat", "docs/A long file name.txt",
          "docs/sub/words.txt"},
         {}},
        {"zoo-lh5.zoo",
         {"EMPTY.DAT", "README.TXT", "bin/noise.bin", "bin/runs.dat", "docs/A long file name.txt",
          "docs/sub/words.txt"},
         {}},
        {"zoo-stored.zoo",
         {"EMPTY.DAT", "README.TXT", "bin/runs.dat", "docs/A long file name.txt"},
         {}},
        {"zoo-comments.zoo",
         {"README.TXT", "bin/runs.dat", "docs/A long file name.txt", "docs/sub/words.txt"},
         {"2 deleted entries skipped"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archive);
        const auto read = read_bytes(fixture(row.archive));
        EXPECT_EQ(read->report.failed, std::vector<std::string>{});
        EXPECT_EQ(read->report.archive, std::vector<std::string>{});
        EXPECT_EQ(read->report.notes, row.notes);
        ASSERT_EQ(read->output.files.size(), row.members.size());
        for (const auto& name : row.members) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(read->output.files.contains(name));
            const std::string& bytes = read->output.files.at(name);
            EXPECT_EQ(bytes.size(), made_here.at(name).first);
            EXPECT_EQ(archive::decoding::crc16_update(
                          0, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size())),
                      made_here.at(name).second);
            // 5 March 1994 06:07:08 as stored, local time
            EXPECT_EQ(
                read->output.times.at(name),
                archive::unix_time_of_dos((14 << 9) | (3 << 5) | 5, (6 << 11) | (7 << 5) | 4));
        }
    }
}

TEST(zoo_reader, gives_the_comments_of_the_archive_and_its_members) {
    const auto read = read_bytes(fixture("zoo-comments.zoo"));
    EXPECT_EQ(read->comment, "An archive of comments.\n");
    EXPECT_EQ(read->comments, (std::map<std::string, std::string>{
                                  {"README.TXT", "The readme of the archive,\nin two lines.\n"}}));
}

TEST(zoo_reader, reads_the_samples_of_other_sources_and_finds_a_bad_crc) {
    const struct {
        const char* archive;
        const char* member;
        const char* failure;
    } rows[] = {
        {"default.zoo", "license", nullptr},
        {"high_per.zoo", "../license", nullptr},  // the host output refuses the name
        {"store.zoo", "../license", nullptr},
        {"sample.zoo", "readme", nullptr},
        {"wrongcrc16.zoo", "../license", "../license: CRC error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archive);
        const auto read = read_bytes(fixture(row.archive));
        EXPECT_EQ(read->report.archive, std::vector<std::string>{});
        if (row.failure) {
            EXPECT_EQ(read->report.failed, std::vector<std::string>{row.failure});
            EXPECT_TRUE(read->output.files.empty());
        } else {
            EXPECT_EQ(read->report.failed, std::vector<std::string>{});
            EXPECT_TRUE(read->output.files.contains(row.member));
        }
    }
}

// Archives of our own, stored members only (or the bytes given as a member's data).
struct test_member {
    test_member(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
    std::string name;
    std::string data;
    std::uint8_t method = 0;
    std::string folder, long_name, comment;
    bool deleted = false;
    std::uint32_t size = UINT32_MAX;  // the declared size, when not the data's
};

void put16(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value);
    out[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

std::uint16_t crc16_of(const std::string& bytes) {
    return archive::decoding::crc16_update(
        0, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A ZOO archive: the 1.x layout (34-byte header, type 1 entries) or 2.x's, each entry followed
// by its leader and data, the comments after the end entry.
std::string zoo_archive(const std::vector<test_member>& members, bool old_layout = false) {
    const std::size_t header = old_layout ? 34 : 42;
    std::string out(header, '\0');
    out.replace(0, 20, std::string("ZOO 2.10 Archive.\x1a\0\0", 20));
    put32(out, 20, 0xFDC4A7DC);
    put32(out, 24, static_cast<std::uint32_t>(header));
    put32(out, 28, static_cast<std::uint32_t>(-static_cast<std::int32_t>(header)));
    out[32] = 2;
    if (!old_layout) out[34] = 1;
    std::vector<std::pair<std::size_t, const std::string*>> comments;  // where to point
    auto entry_of = [&](const test_member* m) {
        std::string e(old_layout ? 51 : 56, '\0');
        put32(e, 0, 0xFDC4A7DC);
        e[4] = old_layout ? 1 : 2;
        if (!old_layout) {
            std::string variable;
            if (m) {
                variable += static_cast<char>(m->long_name.size());
                variable += static_cast<char>(m->folder.size());
                variable += m->long_name + m->folder;
                variable += std::string(8, '\0');
            }
            put16(e, 51, static_cast<std::uint32_t>(variable.size()));
            e[53] = 127;
            e += variable;
        }
        if (m) {
            e[5] = static_cast<char>(m->method);
            put16(e, 14, (14 << 9) | (3 << 5) | 5);
            put16(e, 16, (6 << 11) | (7 << 5) | 4);
            put16(e, 18, crc16_of(m->data));
            put32(e, 20,
                  m->size == UINT32_MAX ? static_cast<std::uint32_t>(m->data.size()) : m->size);
            put32(e, 24, static_cast<std::uint32_t>(m->data.size()));
            e[30] = m->deleted;
            put16(e, 36, static_cast<std::uint32_t>(m->comment.size()));
            e.replace(38, std::min<std::size_t>(m->name.size(), 12), m->name.substr(0, 12));
        }
        return e;
    };
    for (const auto& m : members) {
        const std::size_t at = out.size();
        std::string e = entry_of(&m);
        const std::size_t data = at + e.size() + 5;
        put32(e, 6, static_cast<std::uint32_t>(data + m.data.size()));
        put32(e, 10, static_cast<std::uint32_t>(data));
        if (!m.comment.empty()) comments.push_back({at + 32, &m.comment});
        out += e + std::string("@)#(\0", 5) + m.data;
    }
    const std::size_t end_at = out.size();
    out += entry_of(nullptr);
    for (const auto& [field, text] : comments) {
        put32(out, field, static_cast<std::uint32_t>(out.size()));
        out += *text;
    }
    // the entries' own CRCs, now that every pointer is in
    if (!old_layout) {
        for (std::size_t at = header; at <= end_at;) {
            const std::size_t length = 56 + (static_cast<std::uint8_t>(out[at + 51]) |
                                             static_cast<std::uint8_t>(out[at + 52]) << 8);
            put16(out, at + 54, 0);
            put16(out, at + 54, crc16_of(out.substr(at, length)));
            const std::uint32_t next = static_cast<std::uint8_t>(out[at + 6]) |
                                       static_cast<std::uint8_t>(out[at + 7]) << 8 |
                                       static_cast<std::uint8_t>(out[at + 8]) << 16;
            if (next == 0) break;
            at = next;
        }
    }
    return out;
}

TEST(zoo_reader, reads_the_layout_of_zoo_1_x) {
    test_member deleted("TWO.TXT", "the second");
    deleted.deleted = true;
    const auto read = read_bytes(
        zoo_archive({{"ONE.TXT", "the first"}, deleted, {"THREE.TXT", "the third"}}, true));
    EXPECT_EQ(read->report.archive, std::vector<std::string>{});
    EXPECT_EQ(read->report.failed, std::vector<std::string>{});
    EXPECT_EQ(read->report.notes, std::vector<std::string>{"1 deleted entry skipped"});
    EXPECT_EQ(read->output.files, (std::map<std::string, std::string>{{"ONE.TXT", "the first"},
                                                                      {"THREE.TXT", "the third"}}));
}

TEST(zoo_reader, our_writer_makes_what_the_reader_reads) {
    test_member named("LONGNA~1.TXT", "long");
    named.folder = "a/b";
    named.long_name = "long name.txt";
    named.comment = "said of it";
    const auto read = read_bytes(zoo_archive({named, {"E.DAT", ""}}));
    EXPECT_EQ(read->report.archive, std::vector<std::string>{});
    EXPECT_EQ(read->report.failed, std::vector<std::string>{});
    EXPECT_EQ(read->output.files,
              (std::map<std::string, std::string>{{"a/b/long name.txt", "long"}, {"E.DAT", ""}}));
    EXPECT_EQ(read->comments.at("a/b/long name.txt"), "said of it");
}

TEST(zoo_reader, fails_hostile_and_damaged_archives_with_a_clear_message) {
    const std::string good = zoo_archive({{"A.TXT", "aaaa"}, {"B.TXT", "bbbb"}});
    const std::size_t first = 42, second_next = 42 + 56 + 10 + 5 + 4;
    auto changed = [&](std::size_t at, std::uint32_t value, bool fix_crc) {
        std::string bytes = good;
        put32(bytes, at, value);
        if (fix_crc) {
            const std::size_t entry = at < second_next ? first : second_next;
            put16(bytes, entry + 54, 0);
            put16(bytes, entry + 54, crc16_of(bytes.substr(entry, 66)));
        }
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> failed, archive;
    } rows[] = {
        {"an entry naming itself as the next",
         changed(first + 6, first, true),
         {},
         {"the chain of directory entries turns back at offset 42"}},
        {"a changed entry without its CRC mended",
         changed(first + 20, 5, false),
         {"A.TXT: damaged: its directory entry's CRC does not match"},
         {}},
        {"data pointed past the end",
         changed(first + 10, 1u << 30, true),
         {"A.TXT: damaged: the archive ends inside its data"},
         {}},
        {"an unknown method",
         [&] {
             std::string bytes = good;
             bytes[first + 5] = 7;
             put16(bytes, first + 54, 0);
             put16(bytes, first + 54, crc16_of(bytes.substr(first, 66)));
             return bytes;
         }(),
         {"A.TXT: unsupported method: method 7"},
         {}},
        {"a next entry past the end",
         changed(first + 6, 1u << 30, true),
         {},
         {"the archive ends inside a directory entry"}},
        {"bytes after the archive",
         good + "more members?",
         {},
         {"unknown bytes after the end of the archive at offset " + std::to_string(good.size())}},
        {"a header whose start pointer's negation does not hold",
         [&] {
             std::string bytes = good;
             put32(bytes, 28, 0);
             return bytes;
         }(),
         {},
         {"not a ZOO archive"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto read = read_bytes(row.bytes);
        EXPECT_EQ(read->report.failed, row.failed);
        EXPECT_EQ(read->report.archive, row.archive);
    }
}

// LZW codes of 9 bits, least significant bit first.
std::string lzw_codes(const std::vector<unsigned>& codes) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned code : codes) {
        buffer |= code << bits;
        for (bits += 9; bits >= 8; bits -= 8, buffer >>= 8) out += static_cast<char>(buffer);
    }
    if (bits > 0) out += static_cast<char>(buffer);
    return out;
}

TEST(zoo_lzw, decodes_its_codes_and_refuses_damage) {
    const struct {
        const char* what;
        std::vector<unsigned> codes;
        std::size_t declared;
        const char* bytes;    // when complete
        const char* problem;  // null: complete
    } rows[] = {
        {"bytes and the string just made", {256, 'a', 'b', 258, 260, 257}, 7, "abababa", nullptr},
        {"a clear in the middle", {256, 'x', 'y', 256, 'z', 257}, 3, "xyz", nullptr},
        {"the end code alone", {256, 257}, 0, "", nullptr},
        {"a code past the next free entry", {256, 'a', 300, 257}, 9, "", "LZW code out of range"},
        {"a string code first after a clear", {256, 300, 257}, 9, "", "LZW code out of range"},
        {"no end code", {256, 'a', 'b'}, 2, "", "compressed data ends early"},
        {"more than declared",
         {256, 'a', 'b', 'c', 257},
         2,
         "",
         "more data than the header declares"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string codes = lzw_codes(row.codes);
        const auto decoded = decoding::decode_in_memory(
            decode_lzw,
            std::span(reinterpret_cast<const std::uint8_t*>(codes.data()), codes.size()),
            row.declared, 0);
        EXPECT_EQ(decoded.result.message(), row.problem ? row.problem : "");
        if (!row.problem) {
            EXPECT_EQ(decoded.bytes, row.bytes);
        }
    }
}

// Where a cut may fall in the fixtures: every header and data boundary is among these.
TEST(zoo_reader, no_cut_of_an_archive_passes_as_whole) {
    for (const char* name :
         {"zoo-lzw.zoo", "zoo-lh5.zoo", "zoo-stored.zoo", "zoo-comments.zoo", "sample.zoo"}) {
        SCOPED_TRACE(name);
        const std::string whole = fixture(name);
        for (std::size_t cut = 1; cut < whole.size(); cut += cut < 200 ? 1 : 37) {
            const auto read = read_bytes(whole.substr(0, cut));
            if (read->report.archive.empty() && read->report.failed.empty())
                ADD_FAILURE() << "cut at " << cut << " of " << whole.size() << " passed";
        }
    }
}

}  // namespace
}  // namespace archive::zoo
