// Damaged and hostile archives: every decoder refuses bad data with a clear message, never
// writes past the declared size, and the reader goes on to the next member where it can.
#include <gtest/gtest.h>

#include <random>

#include "archive/arc/tests/arc_test_support.h"

namespace arc_tests {
namespace {

bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}

bytes concatenated(std::initializer_list<bytes> parts) {
    bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Squeezed data: a node count, then (child0, child1) pairs as signed 16-bit values, then bits.
bytes squeezed(std::initializer_list<std::pair<int, int>> nodes, bytes data = {}) {
    bytes out{static_cast<std::uint8_t>(nodes.size()),
              static_cast<std::uint8_t>(nodes.size() >> 8)};
    for (auto [zero, one] : nodes)
        for (int child : {zero, one}) {
            out.push_back(static_cast<std::uint8_t>(child & 0xFF));
            out.push_back(static_cast<std::uint8_t>((child >> 8) & 0xFF));
        }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// LZW codes of one width packed least significant bit first.
bytes packed_codes(std::initializer_list<unsigned> codes, unsigned width) {
    bytes out;
    std::uint64_t buffer = 0;
    unsigned count = 0;
    for (unsigned code : codes) {
        buffer |= static_cast<std::uint64_t>(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<std::uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    if (count) out.push_back(static_cast<std::uint8_t>(buffer));
    return out;
}

struct bad_member_case {
    const char* what;
    std::uint8_t method;
    bytes data;
    std::uint32_t declared_size;
    const char* message;
};

TEST(arc_damaged_members, each_fails_with_its_message_and_the_next_member_still_extracts) {
    // A squeeze tree of one node: bit 0 -> 'A', bit 1 -> end.
    bytes a_then_end = squeezed({{-('A' + 1), -257}}, bytes{0b10});
    const std::vector<bad_member_case> cases = {
        {"stored, longer than declared", 2, text("0123456789"), 5,
         "more data than the header declares"},
        {"stored, shorter than declared", 2, text("01234"), 10, "shorter than its header declares"},
        {"packed, run before any byte", 3, bytes{0x90, 0x05, 'a'}, 5, "a run repeats nothing"},
        {"packed, run past the declared size", 3, bytes{'a', 0x90, 0xFF}, 10,
         "passes the declared size"},
        {"squeezed, node out of range", 4, squeezed({{5, -257}}), 1, "node out of range"},
        {"squeezed, cycle", 4, squeezed({{1, -257}, {0, -1}}), 1, "cycle"},
        {"squeezed, shared node", 4, squeezed({{1, 1}, {-1, -257}}), 1, "cycle"},
        {"squeezed, leaf out of range", 4, squeezed({{-300, -257}}), 1, "leaf out of range"},
        {"squeezed, too many nodes", 4, bytes{0x2C, 0x01}, 1, "too large"},
        {"squeezed, tree cut short", 4, bytes{0x02, 0x00, 0xFE, 0xFF}, 1, "ends early"},
        {"squeezed, data cut short", 4, squeezed({{-('A' + 1), -257}}, bytes{0x00}), 20,
         "ends early"},
        {"squeezed, more than declared", 4, a_then_end, 0, "more data than the header declares"},
        {"crunched, unknown width", 8, bytes{14, 0x41, 0x00}, 1, "unknown LZW code width"},
        {"crunched, nothing at all", 8, bytes{}, 1, "ends early"},
        {"squashed, first code not a byte", 9, packed_codes({300, 65}, 9), 2,
         "LZW code out of range"},
        {"squashed, code past the table", 9, packed_codes({65, 400}, 9), 2,
         "LZW code out of range"},
        {"squashed, code after a clear", 9, packed_codes({65, 256}, 9), 2, "shorter than"},
        {"crunched, run past the declared size", 8,
         concatenated({bytes{12}, packed_codes({'a', 0x90, 0xFF}, 9)}), 3,
         "passes the declared size"},
        {"unknown method", 12, text("xyz"), 3, "unsupported method: method 12"},
    };
    const bytes good = text("good member after a bad one");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes member = member_header(c.method, "BAD.DAT", static_cast<std::uint32_t>(c.data.size()),
                                     0, c.declared_size);
        member.insert(member.end(), c.data.begin(), c.data.end());
        auto result = extract_bytes(
            concatenated({member, arc_member(2, "GOOD.TXT", good, good), end_marker()}), false);
        ASSERT_EQ(result.report.failed.size(), 1u);
        EXPECT_NE(result.report.failed[0].find(c.message), std::string::npos)
            << result.report.failed[0];
        EXPECT_EQ(result.report.failed[0].rfind("BAD.DAT: ", 0), 0u);
        EXPECT_EQ(result.output.files.count("BAD.DAT"), 0u);
        EXPECT_EQ(result.output.files["GOOD.TXT"], as_text(good));
        EXPECT_FALSE(result.output.overran_declared_size);
        EXPECT_TRUE(result.report.archive.empty());
    }
}

// A writer that leaves out the end code: the padding bits of the last byte may decode to more
// symbols, even to a run, and must not be read once the declared size is reached.
TEST(arc_squeezed_members, end_at_the_declared_size_without_an_end_code) {
    // Codes: 0 -> 'A', 10 -> 0x90, 110 -> 5, 111 -> end. The one byte holds 'A', then the
    // padding 0 1 0 1 1 0 0, which reads as the run "0x90 5" and two more 'A's.
    const bytes tree_and_bits =
        squeezed({{-('A' + 1), 1}, {-(0x90 + 1), 2}, {-(5 + 1), -257}}, bytes{0b0001'1010});
    const bytes original = text("A");
    bytes member = member_header(4, "A.TXT", static_cast<std::uint32_t>(tree_and_bits.size()),
                                 crc16_of(original), 1);
    member.insert(member.end(), tree_and_bits.begin(), tree_and_bits.end());
    for (const bool pak : {false, true}) {
        auto result = extract_bytes(concatenated({member, end_marker()}), pak);
        EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
        EXPECT_EQ(result.output.files["A.TXT"], as_text(original));
    }
}

// Debian's arc may close a member ending in a run with the run's "0x90 count" once more, the
// run already written out in full; past the declared size that pair is skipped.
TEST(arc_squeezed_members, a_repeated_last_run_past_the_declared_size_is_skipped) {
    // Codes: 0 -> 'A', 10 -> 0x90, 110 -> 4, 111 -> end. "A 0x90 4" is "AAAA"; then "0x90 4"
    // again and five padding bits.
    const bytes tree_and_bits =
        squeezed({{-('A' + 1), 1}, {-(0x90 + 1), 2}, {-(4 + 1), -257}}, bytes{0x5A, 0x03});
    const bytes original = text("AAAA");
    bytes member = member_header(4, "A.TXT", static_cast<std::uint32_t>(tree_and_bits.size()),
                                 crc16_of(original), 4);
    member.insert(member.end(), tree_and_bits.begin(), tree_and_bits.end());
    auto result = extract_bytes(concatenated({member, end_marker()}), false);
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    EXPECT_EQ(result.output.files["A.TXT"], as_text(original));
}

TEST(arc_damaged_members, a_crc_mismatch_leaves_nothing_behind) {
    bytes data = text("hello");
    bytes member = member_header(2, "HELLO.TXT", 5, crc16_of(data) ^ 1, 5);
    member.insert(member.end(), data.begin(), data.end());
    auto result = extract_bytes(concatenated({member, end_marker()}), false);
    ASSERT_EQ(result.report.failed.size(), 1u);
    EXPECT_EQ(result.report.failed[0], "HELLO.TXT: CRC error");
    EXPECT_TRUE(result.output.files.empty());
}

TEST(arc_damaged_members, a_refused_write_abandons_the_member) {
    bytes data = text("hello");
    extraction_result result;
    temporary_folder folder;
    write_file(folder.path() / "T.ARC",
               concatenated({arc_member(2, "HELLO.TXT", data, data), end_marker()}));
    result.output.refuse_past = 0;
    archive::extraction_request request;
    request.source = folder.path() / "T.ARC";
    archive::arc::extract_arc(request, result.output, result.report);
    EXPECT_TRUE(result.report.failed.empty()) << "the output reports its own refusals";
    EXPECT_TRUE(result.output.files.empty());
}

TEST(arc_archive_layout, headers_of_every_shape) {
    bytes hello = text("hello");
    bytes old_style = member_header(1, "OLD.TXT", 5, crc16_of(hello), 0);
    old_style.insert(old_style.end(), hello.begin(), hello.end());
    bytes info_entry = member_header(20, "INFO", 3, 0, 3);
    info_entry.insert(info_entry.end(), {1, 2, 3});
    bytes long_name = member_header(2, "ABCDEFGH.IJKLMN", 5, crc16_of(hello), 5);  // no NUL in 13
    long_name.insert(long_name.end(), hello.begin(), hello.end());

    auto result =
        extract_bytes(concatenated({old_style, info_entry, long_name, end_marker()}), false);
    EXPECT_TRUE(result.report.failed.empty());
    EXPECT_TRUE(result.report.archive.empty());
    EXPECT_EQ(result.output.files["OLD.TXT"], as_text(hello));
    EXPECT_EQ(result.output.files["ABCDEFGH.IJK"], as_text(hello));
    EXPECT_EQ(result.output.files.size(), 2u);
}

struct layout_case {
    const char* what;
    bytes archive;
    std::size_t members_extracted;
    const char* archive_problem;  // nullptr: none
    const char* note;             // nullptr: none
};

TEST(arc_archive_layout, damaged_archives_report_what_is_wrong) {
    bytes hello = text("hello");
    bytes one = arc_member(2, "ONE.TXT", hello, hello);
    bytes cut_data = bytes(one.begin(), one.end() - 2);
    bytes cut_header = bytes(one.begin(), one.begin() + 10);
    // A file sent in 128-byte blocks (XMODEM) ends with 0x1A or 0x00 up to the block's end.
    auto padded = [](bytes archive, std::uint8_t pad, std::size_t block) {
        archive.resize((archive.size() / block + 1) * block, pad);
        return archive;
    };
    const bytes whole = concatenated({one, end_marker()});
    const std::vector<layout_case> cases = {
        {"not an archive", text("PK\x03\x04 something else"), 0, "not an ARC archive", nullptr},
        {"empty file", bytes{}, 0, "not an ARC archive", nullptr},
        {"no end marker", one, 1, "no end marker", nullptr},
        {"bytes after the end marker", concatenated({whole, text("more")}), 1,
         "unknown bytes after the end of the archive at offset 36", nullptr},
        {"a member after the end marker", concatenated({whole, one, end_marker()}), 1,
         "unknown bytes after the end of the archive", nullptr},
        {"padded with 0x1A to 128 bytes", padded(whole, 0x1A, 128), 1, nullptr,
         "92 bytes of padding after the end of the archive"},
        {"padded with 0x00 to 128 bytes", padded(whole, 0x00, 128), 1, nullptr, "padding"},
        {"padding past the next 128 bytes", padded(whole, 0x1A, 256), 1,
         "unknown bytes after the end of the archive", nullptr},
        {"padding short of 128 bytes", concatenated({whole, bytes(20, 0x1A)}), 1,
         "unknown bytes after the end of the archive", nullptr},
        {"header cut short", concatenated({one, cut_header}), 1, "ends inside a member header",
         nullptr},
        {"garbage between members", concatenated({one, text("junk"), one, end_marker()}), 1,
         "bad member header at offset 34", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = extract_bytes(c.archive, false);
        EXPECT_EQ(result.output.files.size(), c.members_extracted);
        if (c.archive_problem) {
            ASSERT_EQ(result.report.archive.size(), 1u);
            EXPECT_NE(result.report.archive[0].find(c.archive_problem), std::string::npos)
                << result.report.archive[0];
        } else {
            EXPECT_TRUE(result.report.archive.empty());
        }
        if (c.note) {
            ASSERT_EQ(result.report.notes.size(), 1u);
            EXPECT_NE(result.report.notes[0].find(c.note), std::string::npos)
                << result.report.notes[0];
        } else {
            EXPECT_TRUE(result.report.notes.empty()) << result.report.notes[0];
        }
        for (const bool pak : {false, true}) {
            if (c.archive.empty() || c.archive[0] != 0x1A) continue;
            auto read = extract_bytes(c.archive, pak);
            EXPECT_EQ(read.report.archive.size(), c.archive_problem ? 1u : 0u) << pak;
            EXPECT_EQ(read.report.notes.size(), c.note ? 1u : 0u) << pak;
        }
    }

    const auto not_pak = extract_bytes(text("PK\x03\x04 something else"), true);
    EXPECT_EQ(not_pak.report.archive, std::vector<std::string>{"not a PAK archive"});

    auto cut = extract_bytes(concatenated({one, cut_data}), false);
    ASSERT_EQ(cut.report.failed.size(), 1u);
    EXPECT_EQ(cut.report.failed[0], "ONE.TXT: damaged: the archive ends inside its data");
    EXPECT_EQ(cut.output.files.size(), 1u);
}

// Archives made by arc, cut at every length and with every byte changed: the reader never
// crashes, never writes past a declared size, and whatever it calls extracted is the source.
TEST(arc_archive_layout, every_cut_and_every_changed_byte_is_caught) {
    if (!have_program("arc")) GTEST_SKIP() << "Debian's arc is not installed";
    std::mt19937 random(7);
    std::map<std::string, bytes> sources;
    sources["RUNS.TXT"] = bytes(24, 'r');
    bytes skewed(700);
    std::geometric_distribution<int> pick(0.1);
    for (auto& b : skewed) b = static_cast<std::uint8_t>(std::min(pick(random), 255));
    sources["SKEWED.BIN"] = skewed;
    std::string words;
    for (int i = 0; i < 150; ++i) words += (i % 3 ? "crunch " : "squash ");
    sources["WORDS.TXT"] = text(words);
    sources["FLAGS.BIN"] = concatenated({bytes(40, 0x90), text("x"), bytes(3, 0x90)});

    for (const char* command : {"arc a", "arc aq"}) {
        SCOPED_TRACE(command);
        temporary_folder folder;
        std::string names;
        for (const auto& [name, content] : sources) {
            write_file(folder.path() / name, content);
            names += " " + name;
        }
        ASSERT_TRUE(run_in(folder.path(), std::string(command) + " T.ARC" + names));
        bytes archive = read_file(folder.path() / "T.ARC");

        auto check = [&](const bytes& damaged) {
            auto result = extract_bytes(damaged, false);
            EXPECT_FALSE(result.output.overran_declared_size);
            // A changed name byte renames a member; its content must still be a source's.
            for (const auto& [name, content] : result.output.files) {
                bool known = false;
                for (const auto& source : sources)
                    known = known || as_text(source.second) == content;
                EXPECT_TRUE(known) << name << " was extracted with content no source has";
            }
        };
        for (std::size_t length = 0; length < archive.size(); ++length)
            check(bytes(archive.begin(), archive.begin() + length));
        for (std::size_t at = 0; at < archive.size(); ++at) {
            bytes damaged = archive;
            damaged[at] ^= 0x5A;
            check(damaged);
        }
    }
}

}  // namespace
}  // namespace arc_tests
