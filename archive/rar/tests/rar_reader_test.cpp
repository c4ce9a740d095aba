// The RAR 1.5-4.x reader on hand-made archives in memory: solid streams and what breaks them,
// volumes, encryption, links, self-extractors, damaged and cut headers.
#include <gtest/gtest.h>

#include "archive/decoding/test_outputs.h"
#include "archive/rar/rar_archive.h"
#include "archive/rar/tests/rar_test_archives.h"
#include "archive/tests/recording_report.h"

namespace archive::rar::testing {
namespace {

using archive::test_helpers::recording_report;

struct run_result {
    decoding::memory_output output;
    recording_report report;
    reader_outcome outcome = reader_outcome::read;
};

std::unique_ptr<run_result> run(const std::vector<bytes>& volumes) {
    auto result = std::make_unique<run_result>();
    std::vector<std::span<const std::uint8_t>> spans(volumes.begin(), volumes.end());
    memory_volume_set set(spans);
    result->outcome = extract_rar_archive(set, result->output, result->report);
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

bool mentions(const std::vector<std::string>& lines, const std::string& words) {
    return joined(lines).find(words) != std::string::npos;
}

TEST(rar_reader, solid_members_continue_the_window_of_the_one_before) {
    rar20_encoder first(true);
    first.literals("abcdefgh");
    rar20_encoder second(false);
    second.match(8);
    second.literals("XY");
    rar20_encoder third(false);
    third.match(3);
    third.literal('!');
    const auto result = run({archive(0x08, {member("ONE.TXT", "abcdefgh", first.finish()),
                                            member("TWO.TXT", "abcXY", second.finish(), 0x10),
                                            member("THREE.TXT", "cXY!", third.finish(), 0x10)})});
    EXPECT_TRUE(result->report.failed.empty()) << joined(result->report.failed);
    EXPECT_EQ(result->output.files["ONE.TXT"], "abcdefgh");
    EXPECT_EQ(result->output.files["TWO.TXT"], "abcXY");
    EXPECT_EQ(result->output.files["THREE.TXT"], "cXY!");
}

TEST(rar_reader, members_after_a_broken_member_of_a_solid_stream_are_unreadable) {
    struct breakage {
        std::string what;
        std::uint16_t first_flags;
        std::uint32_t first_crc;
        std::string first_problem;
    };
    const std::vector<breakage> cases = {
        {"CRC mismatch", 0, 0x12345678, "CRC error"},
        {"encrypted", 0x04, 0, "encrypted"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        rar20_encoder first(true);
        first.literals("abcdefgh");
        rar20_encoder second(false);
        second.match(8);
        rar20_encoder fresh(true);
        fresh.literals("new");
        test_member one = member("ONE.TXT", "abcdefgh", first.finish(), test.first_flags);
        one.crc_override = test.first_crc;
        const auto result =
            run({archive(0x08, {one, member("TWO.TXT", "abc", second.finish(), 0x10),
                                member("NEW.TXT", "new", fresh.finish())})});
        EXPECT_EQ(result->output.files.count("ONE.TXT"), 0u);
        EXPECT_EQ(result->output.files.count("TWO.TXT"), 0u);
        EXPECT_TRUE(mentions(result->report.failed, "ONE.TXT: " + test.first_problem))
            << joined(result->report.failed);
        EXPECT_TRUE(mentions(result->report.failed, "TWO.TXT: not extracted: an earlier member"))
            << joined(result->report.failed);
        // A member that is not solid starts the stream again.
        EXPECT_EQ(result->output.files["NEW.TXT"], "new");
    }
}

TEST(rar_reader, a_member_split_across_volumes_is_one_file_with_each_part_checked) {
    const std::string whole = "first half|second half";
    test_member part1 = member("SPLIT.TXT", whole.substr(0, 11), {}, 0x02);
    test_member part2 = member("SPLIT.TXT", whole.substr(11), {}, 0x01);
    // The last part carries the whole member's CRC; the first its own bytes' CRC.
    part2.crc_override = crc_of(whole);
    part1.unpacked_size = part2.unpacked_size = whole.size();
    auto volume2_bytes = [&](const test_member& last) {
        bytes out = marker();
        const bytes main = main_block(0x01);
        out.insert(out.end(), main.begin(), main.end());
        const bytes file = file_block(last);
        out.insert(out.end(), file.begin(), file.end());
        const bytes end = end_block(0);
        out.insert(out.end(), end.begin(), end.end());
        return out;
    };
    bytes volume1 = marker();
    for (const bytes& piece : {main_block(0x01), file_block(part1), end_block(0x01)})
        volume1.insert(volume1.end(), piece.begin(), piece.end());
    const bytes volume2 = volume2_bytes(part2);
    {
        const auto result = run({volume1, volume2});
        EXPECT_TRUE(result->report.failed.empty()) << joined(result->report.failed);
        EXPECT_EQ(result->output.files["SPLIT.TXT"], whole);
    }
    {
        SCOPED_TRACE("the second volume is missing");
        const auto result = run({volume1});
        EXPECT_TRUE(result->output.files.empty());
        EXPECT_TRUE(mentions(result->report.failed, "SPLIT.TXT: volume volume 2 is missing"))
            << joined(result->report.failed);
        EXPECT_TRUE(mentions(result->report.archive, "volume volume 2 is missing"));
    }
    {
        SCOPED_TRACE("the set opened at its second volume");
        const auto result = run({volume2});
        EXPECT_TRUE(result->output.files.empty());
        EXPECT_TRUE(mentions(result->report.failed, "continued from a volume before this one"))
            << joined(result->report.failed);
    }
    {
        SCOPED_TRACE("the first part's CRC is wrong");
        test_member bad = part1;
        bad.crc_override = 0xDEADBEEF;
        bytes damaged = marker();
        for (const bytes& piece : {main_block(0x01), file_block(bad), end_block(0x01)})
            damaged.insert(damaged.end(), piece.begin(), piece.end());
        const auto result = run({damaged, volume2});
        EXPECT_TRUE(result->output.files.empty());
        EXPECT_TRUE(mentions(result->report.failed, "CRC error in its part in volume volume 1"))
            << joined(result->report.failed);
    }
}

TEST(rar_reader, refuses_what_it_must_not_write) {
    struct refusal {
        std::string what;
        bytes archive;
        std::string problem;  // in a member's failure, or the archive's
    };
    test_member link = member("LINK", "target");
    link.host_os = 3;
    link.attributes = 0xA1FF;
    test_member encrypted = member("SECRET.TXT", "xx", {}, 0x04);
    test_member old = member("OLD.TXT", "xx", {1, 2, 3}, 0, 14);
    const std::vector<refusal> cases = {
        {"a symbolic link", archive(0, {link}), "LINK: symbolic link not created"},
        {"an encrypted member", archive(0, {encrypted}), "SECRET.TXT: encrypted: not extracted"},
        {"encrypted headers", archive(0x80, {}), "headers are encrypted"},
        {"a version without a decoder", archive(0, {old}),
         "unpack version 14 compression is not supported"},
        {"a name too long to keep", archive(0, {member(std::string(5000, 'N'), "x")}),
         "its name is longer than 4096 bytes"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto result = run({test.archive});
        EXPECT_TRUE(result->output.files.empty());
        EXPECT_TRUE(mentions(result->report.failed, test.problem) ||
                    mentions(result->report.archive, test.problem))
            << joined(result->report.failed) << joined(result->report.archive);
    }
}

TEST(rar_reader, damaged_and_cut_archives_stop_with_a_message) {
    const bytes good = archive(0, {member("A.TXT", "aaaa"), member("B.TXT", "bbbb")});
    const std::size_t second_member = 7 + 13 + 32 + 5 + 4;  // marker, main, A.TXT and its data
    struct damage {
        std::string what;
        bytes archive;
        std::string problem;
        bool first_member_kept;
    };
    bytes bad_crc = good;
    bad_crc[second_member + 20] ^= 0xFF;  // inside B.TXT's header
    bytes small_header = good;
    small_header[second_member + 5] = 3;  // a header size below seven bytes
    const std::vector<damage> cases = {
        {"a header CRC", bad_crc, "damaged block header (header CRC mismatch)", true},
        {"a header size", small_header, "damaged block header", true},
        {"cut inside a header", bytes(good.begin(), good.begin() + second_member + 9), "cut short",
         true},
        {"cut inside the data", bytes(good.begin(), good.begin() + second_member + 39),
         "B.TXT: volume 1 is cut short", true},
        {"no marker", bytes(good.begin() + 7, good.end()), "not a RAR archive", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto result = run({test.archive});
        EXPECT_EQ(result->output.files.count("A.TXT"), test.first_member_kept ? 1u : 0u);
        EXPECT_EQ(result->output.files.count("B.TXT"), 0u);
        EXPECT_TRUE(mentions(result->report.failed, test.problem) ||
                    mentions(result->report.archive, test.problem))
            << joined(result->report.failed) << joined(result->report.archive);
    }
}

// An archive that ends between two blocks. RAR 2.9 and later write an end block unless told
// not to, so without one their archives are cut (or made without it); RAR 1.5 and 2.0 wrote
// none, and an archive of theirs that ends at a member boundary is read as whole. A set whose
// earlier volume has an end block was written by such a RAR, whatever its members' versions.
TEST(rar_reader, an_archive_that_ends_between_blocks_without_its_end_block) {
    const auto joined_bytes = [](const std::vector<bytes>& pieces) {
        bytes out;
        for (const bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
        return out;
    };
    const test_member a20 = member("A.TXT", "aaaa");
    const test_member a29 = member("A.TXT", "aaaa", {}, 0, 29);
    const test_member b20 = member("B.TXT", "bbbb");
    const bytes first_volume =
        joined_bytes({marker(), main_block(0x01), file_block(a20), end_block(0x01)});
    struct ending {
        std::string what;
        std::vector<bytes> volumes;
        std::vector<std::string> kept;
        std::string problem;  // empty: read as whole
    };
    const std::vector<ending> cases = {
        {"RAR 2.9 members, no end block",
         {archive(0, {a29}, false)},
         {"A.TXT"},
         "volume 1 ends without an end-of-archive block: it is cut short, or was made without one"},
        {"RAR 2.9 members, their end block", {archive(0, {a29})}, {"A.TXT"}, ""},
        {"RAR 2.0 members, no end block", {archive(0, {a20}, false)}, {"A.TXT"}, ""},
        {"a volume after one with an end block",
         {first_volume, joined_bytes({marker(), main_block(0x01), file_block(b20)})},
         {"A.TXT", "B.TXT"},
         "volume 2 ends without an end-of-archive block"},
        {"after the marker", {marker()}, {}, "volume 1 is cut short: it ends after its marker"},
        {"after the main header",
         {joined_bytes({marker(), main_block(0)})},
         {},
         "volume 1 is cut short: it ends before its first member"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto result = run(test.volumes);
        EXPECT_EQ(result->output.files.size(), test.kept.size());
        for (const auto& name : test.kept) EXPECT_EQ(result->output.files.count(name), 1u) << name;
        EXPECT_TRUE(result->report.failed.empty()) << joined(result->report.failed);
        if (test.problem.empty())
            EXPECT_TRUE(result->report.archive.empty()) << joined(result->report.archive);
        else
            EXPECT_TRUE(mentions(result->report.archive, test.problem))
                << joined(result->report.archive);
    }
}

TEST(rar_reader, a_leading_program_is_skipped_even_when_it_holds_the_marker) {
    bytes program(3000, 0x90);
    // A program may hold the marker's bytes itself, with no archive behind them.
    const bytes fake = marker();
    std::copy(fake.begin(), fake.end(), program.begin() + 100);
    bytes file = program;
    const bytes real = archive(0, {member("IN.TXT", "inside")});
    file.insert(file.end(), real.begin(), real.end());
    const auto result = run({file});
    EXPECT_EQ(result->output.files["IN.TXT"], "inside");
    EXPECT_TRUE(result->report.failed.empty()) << joined(result->report.failed);
}

TEST(rar_reader, leaves_rar5_to_the_other_reader) {
    bytes rar5 = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(run({rar5})->outcome, reader_outcome::rar5);
    test_member stored_modern = member("NEW.TXT", "xx", {}, 0, 29);
    EXPECT_EQ(run({archive(0, {stored_modern})})->outcome, reader_outcome::read);
}

TEST(rar_reader, members_keep_their_dos_time) {
    const auto result = run({archive(0, {member("T.TXT", "t")})});
    // 0x3C6A5C21: 2010-03-10 11:33:02, local time.
    EXPECT_EQ(result->output.times["T.TXT"], unix_time_of_dos(0x3C6A, 0x5C21));
}

TEST(rar_reader, comments_are_notes_with_control_bytes_shown_and_a_length_cap) {
    std::string text = "Hello\x1B[2J world\r\n";
    for (int line = 2; line <= 30; ++line) text += "line " + std::to_string(line) + "\r\n";
    text += std::string(300, 'x');
    // The old form inside the main header: stored (method 0x30), checked by its CRC's low half.
    const auto archive_with = [&](std::uint32_t text_crc) {
        bytes fields = {static_cast<std::uint8_t>(text.size()),
                        static_cast<std::uint8_t>(text.size() >> 8),
                        20,
                        0x30,
                        static_cast<std::uint8_t>(text_crc),
                        static_cast<std::uint8_t>(text_crc >> 8)};
        fields.insert(fields.end(), text.begin(), text.end());
        bytes main_fields(6, 0);
        const bytes comment = block(0x75, 0, fields);
        main_fields.insert(main_fields.end(), comment.begin(), comment.end());
        bytes file = marker();
        const bytes main = block(0x73, 0x02, main_fields);
        file.insert(file.end(), main.begin(), main.end());
        const bytes end = end_block();
        file.insert(file.end(), end.begin(), end.end());
        return file;
    };
    const bytes file = archive_with(crc_of(text));

    const auto result = run({file});
    const auto& notes = result->report.notes;
    ASSERT_GE(notes.size(), 20u) << joined(notes);
    EXPECT_EQ(notes[0], "Comment: Hello?[2J world");
    EXPECT_EQ(notes[1], "         line 2");
    EXPECT_LE(notes.size(), 21u);
    EXPECT_TRUE(mentions(notes, "more lines")) << joined(notes);

    // A comment whose text fails its CRC is not shown as if it were good.
    const auto damaged = run({archive_with(crc_of(text) ^ 0xFF)});
    EXPECT_TRUE(mentions(damaged->report.notes, "comment damaged"))
        << joined(damaged->report.notes);
}

}  // namespace
}  // namespace archive::rar::testing
