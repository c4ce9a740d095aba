// PAK archives made by hand (no PAK writer exists here): ARC members, crushed and distilled
// members from the test's own encoders, and the extended records after the end marker. Where
// unar is installed it must read the encoders' members as we do: it is the one other reader of
// these methods on this machine.
#include <gtest/gtest.h>

#include <random>

#include "archive/arc/tests/arc_test_encoders.h"

namespace arc_tests {
namespace {

bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}

bytes sample_words(std::size_t words, unsigned seed) {
    static const char* const vocabulary[] = {"distil", "window", "offset", "length", "tree", "a"};
    std::mt19937 random(seed);
    std::string s;
    for (std::size_t i = 0; i < words; ++i) s += std::string(vocabulary[random() % 6]) + " ";
    return text(s);
}

bytes record(std::uint8_t type, std::uint16_t member, const bytes& data) {
    bytes out{0xFE, type, static_cast<std::uint8_t>(member),
              static_cast<std::uint8_t>(member >> 8)};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bytes joined(std::initializer_list<bytes> parts) {
    bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// unar does not take a member whose data is larger than the file it holds (a guard of its
// format detection), so the tiny members are left out of the comparison.
void expect_unar_agrees(const bytes& archive,
                        const std::vector<std::pair<std::string, bytes>>& sources) {
    if (!have_program("unar")) return;
    temporary_folder folder;
    write_file(folder.path() / "T.PAK", archive);
    run_in(folder.path(), "unar -q -D -o peer T.PAK");
    for (const auto& [name, content] : sources)
        if (content.size() >= 64) {
            EXPECT_EQ(read_file(folder.path() / "peer" / name), content) << "unar: " << name;
        }
}

TEST(pak_distilled, members_come_back_as_their_sources) {
    std::mt19937 random(5);
    bytes noise(3000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    const std::vector<std::pair<std::string, bytes>> sources = {
        {"WORDS.TXT", sample_words(4000, 1)},  // far copies: all 7 low distance bits in use
        {"NOISE.BIN", noise},
        {"RUN.BIN", bytes(500, 'r')},  // copies overlapping themselves
        {"EMPTY", bytes{}},
        {"ONE", bytes{'1'}},
        {"MIXED.BIN", joined({sample_words(300, 2), noise, sample_words(300, 2)})},
    };
    bytes archive;
    for (const auto& [name, content] : sources) {
        bytes member = arc_member(11, name, distill_encode(content), content);
        archive.insert(archive.end(), member.begin(), member.end());
    }
    archive = joined({archive, end_marker(), bytes{0xFE, 0x00}});
    auto result = extract_bytes(archive, true);
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    EXPECT_TRUE(result.report.archive.empty());
    for (const auto& [name, content] : sources)
        EXPECT_EQ(result.output.files[name], as_text(content)) << name;
    expect_unar_agrees(archive, sources);
}

TEST(pak_distilled, damaged_members_are_refused) {
    bytes content = sample_words(200, 3);
    bytes good = distill_encode(content);
    auto with_table = [](std::vector<unsigned> table, unsigned width, bytes tail = {}) {
        bit_writer bits;
        bits.put(static_cast<std::uint32_t>(table.size()), 16);
        bits.put(width, 8);
        for (unsigned value : table) bits.put(value, width);
        bytes out = bits.take();
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    struct damage {
        const char* what;
        bytes data;
        std::uint32_t declared;
        const char* message;
    };
    // Four entries: pair 0 at entries 0-1, root pair at entries 2-3; leaves are value - 4.
    const std::vector<damage> cases = {
        {"tree cut short", bytes(good.begin(), good.begin() + 4), 10, "ends early"},
        {"odd node count", with_table({4 + 'a', 4 + 256, 0}, 9), 1, "size out of range"},
        {"node width zero", bytes{2, 0, 0}, 1, "width out of range"},
        {"root pair refers to itself", with_table({4 + 'a', 4 + 256, 2, 4 + 'b'}, 9), 1, "cycle"},
        {"odd node reference", with_table({4 + 'a', 4 + 256, 1, 4 + 'b'}, 9), 1, "out of range"},
        {"data cut short", bytes(good.begin(), good.end() - 3),
         static_cast<std::uint32_t>(content.size()), "ends early"},
        {"more than declared", good, 10, "more data than the header declares"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes member =
            member_header(11, "BAD", static_cast<std::uint32_t>(c.data.size()), 0, c.declared);
        auto result = extract_bytes(joined({member, c.data, end_marker()}), true);
        ASSERT_EQ(result.report.failed.size(), 1u);
        EXPECT_NE(result.report.failed[0].find(c.message), std::string::npos)
            << result.report.failed[0];
        EXPECT_TRUE(result.output.files.empty());
        EXPECT_FALSE(result.output.overran_declared_size);
    }
}

// PAK's window starts full of blanks, and its distiller finds matches in them: a copy reaching
// back before the first byte reads blanks. Root pair: bit 0 -> leaf 257 (a copy of 3), bit 1 ->
// the end. Bits: copy, distance code 000 (distance 1, before byte one), copy, 000 (distance 1,
// from the blanks written), end.
TEST(pak_distilled, a_copy_from_before_the_first_byte_reads_blanks) {
    bit_writer bits;
    bits.put(4, 16);
    bits.put(10, 8);
    for (unsigned value : {4u + 'a', 4u + 'b', 4u + 257, 4u + 256}) bits.put(value, 10);
    for (unsigned bit : {0, 0, 0, 0, 0, 0, 0, 0, 1}) bits.put_bit(bit);
    const bytes blanks(6, ' ');
    auto result =
        extract_bytes(joined({arc_member(11, "BLANKS", bits.take(), blanks), end_marker()}), true);
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    EXPECT_EQ(result.output.files["BLANKS"], as_text(blanks));
}

// Samples PAK itself wrote (a reader's test suite keeps them), each one member holding
// that reader's licence text: distilled, crunched, crushed and squashed.
TEST(pak_samples, members_packed_by_pak_itself_come_back_as_the_licence_text) {
    const auto folder = test_support::fixture_directory();
    if (!std::filesystem::exists(folder / "pak")) GTEST_SKIP() << "no PAK samples under " << folder;
    const bytes licence = read_file(folder / "LICENSE.unarc-rs.txt");
    for (const char* name :
         {"license.pak", "license_crunched.pak", "license_crushed.pak", "license_squashed.pak"}) {
        SCOPED_TRACE(name);
        auto result = extract_bytes(read_file(folder / "pak" / name), true);
        EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
        EXPECT_TRUE(result.report.archive.empty()) << result.report.archive.front();
        EXPECT_EQ(result.output.files["LICENSE"], as_text(licence));
    }
}

TEST(pak_records, folders_and_remarks_apply_to_their_members) {
    bytes one = text("first"), two = text("second"), three = text("third");
    bytes members = joined({arc_member(2, "ONE.TXT", one, one), arc_member(2, "TWO.TXT", two, two),
                            arc_member(3, "THREE.TXT", rle90_pack(three), three)});
    bytes records = joined({record(1, 0, text("Archive remark\r\n\x1B[2Jsecond line\r\n")),
                            record(3, 2, text("DOCS\\SUB\\\0")), record(2, 3, text("third member")),
                            record(4, 1, bytes(16, 0xAA)), bytes{0xFE, 0x00}});
    auto result = extract_bytes(joined({members, end_marker(), records}), true);
    EXPECT_TRUE(result.report.failed.empty());
    EXPECT_EQ(result.output.files["ONE.TXT"], as_text(one));
    EXPECT_EQ(result.output.files["DOCS\\SUB\\TWO.TXT"], as_text(two));
    EXPECT_EQ(result.output.files["THREE.TXT"], as_text(three));
    EXPECT_EQ(result.report.notes,
              (std::vector<std::string>{"Remark: Archive remark", "        ?[2Jsecond line",
                                        "THREE.TXT: third member"}));

    // The same archive read as ARC gives the members, and fails saying that the records that
    // would put them in their folders are PAK's.
    auto as_arc = extract_bytes(joined({members, end_marker(), records}), false);
    EXPECT_EQ(as_arc.output.files.count("TWO.TXT"), 1u);
    ASSERT_EQ(as_arc.report.archive.size(), 1u);
    EXPECT_NE(as_arc.report.archive[0].find("read it as a PAK archive"), std::string::npos)
        << as_arc.report.archive[0];

    // Padding after the records to the next 128 bytes is a note.
    bytes padded = joined({members, end_marker(), records});
    padded.resize((padded.size() / 128 + 1) * 128, 0x1A);
    auto with_padding = extract_bytes(padded, true);
    EXPECT_TRUE(with_padding.report.archive.empty()) << with_padding.report.archive[0];
    EXPECT_EQ(with_padding.output.files["DOCS\\SUB\\TWO.TXT"], as_text(two));
    EXPECT_NE(with_padding.report.notes.back().find("padding"), std::string::npos);
}

TEST(pak_records, damaged_records_are_reported_and_members_still_extract) {
    bytes one = text("first");
    bytes members = arc_member(2, "ONE.TXT", one, one);
    struct damage {
        const char* what;
        bytes tail;
        const char* problem;
    };
    bytes cut = record(3, 1, text("DOCS"));
    cut.resize(cut.size() - 2);
    for (const auto& d :
         {damage{"record cut short", cut, "cut short"},
          damage{"header cut short", bytes{0xFE, 0x03, 0x01}, "cut short"},
          damage{"lone record mark", bytes{0xFE}, "cut short"},
          damage{"unknown bytes", text("garbage"), "unknown bytes"},
          damage{"bytes after the records' end",
                 joined({record(3, 1, text("DOCS")), bytes{0xFE, 0x00, 'x'}}), "unknown bytes"}}) {
        SCOPED_TRACE(d.what);
        auto result = extract_bytes(joined({members, end_marker(), d.tail}), true);
        EXPECT_EQ(result.output.files.size(), 1u);
        ASSERT_EQ(result.report.archive.size(), 1u);
        EXPECT_NE(result.report.archive[0].find(d.problem), std::string::npos)
            << result.report.archive[0];
    }
}

}  // namespace
}  // namespace arc_tests

namespace arc_tests {
namespace {

TEST(pak_crushed, members_come_back_as_their_sources) {
    std::mt19937 random(9);
    bytes noise(20000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    bytes long_text = sample_words(60000, 4);  // fills the table: strings are recycled
    const std::vector<std::pair<std::string, bytes>> sources = {
        {"WORDS.TXT", sample_words(3000, 1)},  // plain codes once strings dominate
        {"NOISE.BIN", noise},                  // flagged codes throughout
        {"LONG.TXT", long_text},
        {"MIXED.BIN", joined({sample_words(2000, 2), noise, sample_words(2000, 3)})},
        {"RUNS.BIN", joined({bytes(600, 'r'), bytes(9, 0x90), text("ab")})},
        {"EMPTY", bytes{}},
        {"ONE", bytes{'1'}},
        {"KWKWK", bytes{'k', 'k', 'x', 'k', 'x', 'k', 'x', 'k'}},
    };
    bytes archive;
    for (const auto& [name, content] : sources) {
        bytes member = arc_member(10, name, crush_encode(content), content);
        archive.insert(archive.end(), member.begin(), member.end());
    }
    archive = joined({archive, end_marker(), bytes{0xFE, 0x00}});
    auto result = extract_bytes(archive, true);
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    for (const auto& [name, content] : sources)
        EXPECT_EQ(result.output.files[name], as_text(content)) << name;

    // unar reads these the same way; it cannot take NOISE.BIN (bigger crushed than plain), and
    // once strings are recycled (LONG.TXT, MIXED.BIN past 8,192 codes) it parts from us.
    std::vector<std::pair<std::string, bytes>> before_recycling;
    bytes small;
    for (const auto& [name, content] : sources) {
        if (name != "WORDS.TXT") continue;  // unar 1.10 reads RUNS.BIN right only some runs
        before_recycling.push_back({name, content});
        // unar reads a little past the end code: padding keeps it inside the member.
        bytes member = arc_member(10, name, joined({crush_encode(content), bytes(4, 0)}), content);
        small.insert(small.end(), member.begin(), member.end());
    }
    expect_unar_agrees(joined({small, end_marker(), bytes{0xFE, 0x00}}), before_recycling);
}

// Long members, far past the point where the table fills, so that many thousands of strings
// are recycled, slots that other strings extend among them; written by the test's encoder,
// which follows the recycling rule, and read back by us and by unar alike.
TEST(pak_crushed, recycled_strings_read_as_unar_reads_them) {
    std::mt19937 random(5);
    // Four letters, never three alike in a row (so the packing leaves them as they are).
    bytes letters;
    while (letters.size() < 240000) {
        auto letter = static_cast<std::uint8_t>("abcd"[random() % 4]);
        std::size_t n = letters.size();
        if (n >= 2 && letters[n - 1] == letter && letters[n - 2] == letter) continue;
        letters.push_back(letter);
    }
    // Bytes of a few dozen values, skewed: binary data that strings compress a little.
    bytes skewed(120000);
    std::geometric_distribution<int> pick(0.06);
    for (auto& b : skewed) b = static_cast<std::uint8_t>(std::min(pick(random), 80) + 0x20);
    const std::vector<std::pair<std::string, bytes>> sources = {
        {"FOUR.TXT", letters},
        {"WORDS.TXT", sample_words(40000, 6)},
        {"SKEWED.BIN", skewed},
        {"MIXED.BIN",
         joined({sample_words(15000, 7), skewed, bytes(letters.begin(), letters.begin() + 60000)})},
    };
    for (const auto& [name, content] : sources) {
        SCOPED_TRACE(name);
        // unar reads a little past the end code: padding keeps it inside the member.
        bytes member = arc_member(10, name, joined({crush_encode(content), bytes(4, 0)}), content);
        bytes archive = joined({member, end_marker(), bytes{0xFE, 0x00}});
        auto result = extract_bytes(archive, true);
        EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
        EXPECT_EQ(result.output.files[name], as_text(content));
        expect_unar_agrees(archive, {{name, content}});
    }
}

TEST(pak_crushed, damaged_members_are_refused) {
    bytes content = sample_words(300, 5);
    bytes good = crush_encode(content);
    bit_writer first_string;  // flagged form: 1, then code 257 - 256 in one bit
    first_string.put_bit(1);
    first_string.put_bit(1);
    bit_writer too_far;  // five bytes: slots up to 260 in use, 261 next; then code 262 in 3 bits
    for (std::uint8_t byte : {'a', 'b', 'c', 'd', 'e'}) {
        too_far.put_bit(0);
        too_far.put(byte, 8);
    }
    too_far.put_bit(1);
    too_far.put(262 - 256, 3);
    struct damage {
        const char* what;
        bytes data;
        std::uint32_t declared;
        const char* message;
    };
    const std::vector<damage> cases = {
        {"first code a string", first_string.take(), 5, "LZW code out of range"},
        {"code past the next slot", too_far.take(), 5, "LZW code out of range"},
        {"cut short", bytes(good.begin(), good.begin() + good.size() / 2),
         static_cast<std::uint32_t>(content.size()), "ends early"},
        {"more than declared", good, 10, "more data than the header declares"},
        {"nothing at all", bytes{}, 1, "ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes member =
            member_header(10, "BAD", static_cast<std::uint32_t>(c.data.size()), 0, c.declared);
        auto result = extract_bytes(joined({member, c.data, end_marker()}), true);
        ASSERT_EQ(result.report.failed.size(), 1u);
        EXPECT_NE(result.report.failed[0].find(c.message), std::string::npos)
            << result.report.failed[0];
        EXPECT_TRUE(result.output.files.empty());
        EXPECT_FALSE(result.output.overran_declared_size);
    }
}

}  // namespace
}  // namespace arc_tests
