// Tool "3" run as ZOKI runs it ("3 -d -$ -e S T"): archives made by zip and by hand, compared
// with what unzip extracts, with the original files, and with hostile archives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "archive/decoding/crc.h"
#include "archive/zip/tests/zip_writer.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

using tree = std::map<std::string, std::string>;
using namespace std::string_literals;

std::string patterned(std::size_t size, unsigned seed) {
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245 + 12345;
        text += static_cast<char>((i % 7 == 0) ? 'a' + (seed >> 16) % 26 : (seed >> 16) & 0xFF);
    }
    return text;
}

void make_source_tree(const std::filesystem::path& root) {
    write_file(root / "README.TXT", "hello\r\n");
    write_file(root / "EMPTY.DAT", "");
    write_file(root / "DOCS/MANUAL.TXT", std::string(5000, 'm'));
    write_file(root / "DOCS/DEEP/BIG.BIN", patterned(300000, 7));
    std::filesystem::create_directories(root / "EMPTYDIR");
}

TEST(zip_tool, archives_made_by_zip_match_unzip) {
    if (!have_program("zip") || !have_program("unzip")) GTEST_SKIP() << "zip/unzip not installed";
    for (const std::string method : {"-0", "-9", "-Zbzip2"}) {
        temporary_folder c;
        make_source_tree(c / "src");
        ASSERT_EQ(run_program("zip", {"-q", "-r", method, "../T.ZIP", "."}, c / "src").exit_code,
                  0);
        ASSERT_EQ(run_program("unzip", {"-q", "T.ZIP", "-d", "peer"}, c.path()).exit_code, 0);
        const auto ours = run_tool("3", {"-d", "-$", "-e", "T.ZIP", "OUT"}, c.path());
        EXPECT_EQ(ours.exit_code, 0) << ours.output;
        EXPECT_NE(ours.output.find("Extracting: DOCS\\DEEP\\BIG.BIN\r\n"), std::string::npos)
            << ours.output;
        EXPECT_EQ(read_tree(c / "OUT"), read_tree(c / "peer")) << method;
        EXPECT_LE(std::llabs(modification_time(c / "OUT/DOCS/MANUAL.TXT") -
                             modification_time(c / "src/DOCS/MANUAL.TXT")),
                  2);
        // A source typed without its extension, and no -d: every file straight into the target.
        const auto flat = run_tool("3", {"T", "C:\\FLAT"}, c.path());
        EXPECT_EQ(flat.exit_code, 0) << flat.output;
        EXPECT_EQ(read_tree(c / "FLAT"), (tree{{"README.TXT", "hello\r\n"},
                                               {"EMPTY.DAT", ""},
                                               {"MANUAL.TXT", file_digest(std::string(5000, 'm'))},
                                               {"BIG.BIN", file_digest(patterned(300000, 7))}}));
    }
}

// The methods zip cannot make (LZMA, PPMd, XZ; Deflate64 goes to the old-method decoders),
// made and extracted by 7z as the peer.
TEST(zip_tool, archives_made_by_7z_match_7z) {
    if (!have_program("7z")) GTEST_SKIP() << "7z not installed";
    for (const std::string method : {"LZMA", "PPMd", "XZ", "Deflate64"}) {
        temporary_folder c;
        make_source_tree(c / "src");
        const auto made =
            run_program("7z", {"a", "-tzip", "-mm=" + method, "../T.ZIP", "."}, c / "src");
        ASSERT_EQ(made.exit_code, 0) << made.output;
        ASSERT_EQ(run_program("7z", {"x", "-opeer", "T.ZIP"}, c.path()).exit_code, 0);
        const auto ours = run_tool("3", {"-d", "-$", "-e", "T.ZIP", "OUT"}, c.path());
        EXPECT_EQ(ours.exit_code, 0) << method << "\n" << ours.output;
        EXPECT_EQ(read_tree(c / "OUT"), read_tree(c / "peer")) << method;
    }
}

TEST(zip_tool, hostile_names_and_links_stay_inside_the_target) {
    temporary_folder c;
    std::filesystem::create_directories(c / "outside");
    const std::string absolute = (c / "outside/evil3.txt").string();
    write_file(c / "EVIL.ZIP", hand_made_zip({{"good.txt", "good"},
                                              {"../evil1.txt", "x"},
                                              {"..\\evil2.txt", "x"},
                                              {absolute, "x"},
                                              {"C:\\evil4.txt", "x"},
                                              {"link", (c / "outside").string(), true},
                                              {"link/evil5.txt", "inside"},
                                              {"sub/../../evil6.txt", "x"}}));
    const auto result = run_tool("3", {"-d", "-$", "-e", "EVIL.ZIP", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("symbolic link not created"), std::string::npos) << result.output;
    EXPECT_EQ(read_tree(c / "OUT"),
              (tree{{"good.txt", "good"}, {"link/", ""}, {"link/evil5.txt", "inside"}}));
    EXPECT_TRUE(read_tree(c / "outside").empty());
    for (const auto& [name, contents] : read_tree(c.path()))
        EXPECT_TRUE(name.find("evil") == std::string::npos || name.starts_with("OUT/")) << name;
}

// libarchive checks a member against its local header alone; the central directory's CRC-32 is
// checked by us: a member whose data and local header were both changed is still caught.
TEST(zip_tool, members_are_checked_against_the_central_directory_crc) {
    temporary_folder c;
    std::string archive = hand_made_zip({{"H.TXT", "hello world"}, {"GOOD.TXT", "good"}});
    const std::size_t data = 30 + 5;  // H.TXT's bytes, after its local header and name
    archive[data] = 'j';
    const auto* changed = reinterpret_cast<const std::uint8_t*>(archive.data() + data);
    const std::uint32_t local_crc = archive::decoding::crc32_update(0, {changed, 11});
    for (int i = 0; i < 4; ++i) archive[14 + i] = static_cast<char>(local_crc >> (8 * i));
    write_file(c / "LOCAL.ZIP", archive);
    const auto result = run_tool("3", {"-d", "LOCAL.ZIP", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("Error: H.TXT - CRC error"), std::string::npos) << result.output;
    EXPECT_EQ(read_tree(c / "OUT"), (tree{{"GOOD.TXT", "good"}}));
}

TEST(zip_tool, damaged_members_and_archives_are_reported_and_not_left_behind) {
    temporary_folder c;
    write_file(c / "CRC.ZIP",
               hand_made_zip({{"BAD.TXT", "bad data", false, 0x12345678u}, {"GOOD.TXT", "good"}}));
    const auto crc = run_tool("3", {"-d", "CRC.ZIP", "OUT"}, c.path());
    EXPECT_EQ(crc.exit_code, 1);
    EXPECT_NE(crc.output.find("Error: BAD.TXT - "), std::string::npos) << crc.output;
    EXPECT_EQ(read_tree(c / "OUT"), (tree{{"GOOD.TXT", "good"}}));

    if (have_program("zip")) {
        write_file(c / "SECRET.TXT", "secret");
        write_file(c / "OPEN.TXT", "open");
        ASSERT_EQ(run_program("zip", {"-q", "-P", "password", "ENC.ZIP", "SECRET.TXT"}, c.path())
                      .exit_code,
                  0);
        ASSERT_EQ(run_program("zip", {"-q", "ENC.ZIP", "OPEN.TXT"}, c.path()).exit_code, 0);
        const auto encrypted = run_tool("3", {"-d", "ENC.ZIP", "ENCOUT"}, c.path());
        EXPECT_EQ(encrypted.exit_code, 1);
        EXPECT_NE(encrypted.output.find("Error: SECRET.TXT - encrypted"), std::string::npos)
            << encrypted.output;
        EXPECT_EQ(read_tree(c / "ENCOUT"), (tree{{"OPEN.TXT", "open"}}));
    }

    const std::string whole = hand_made_zip({{"A.TXT", patterned(4000, 1)}, {"B.TXT", "b"}});
    write_file(c / "CUT.ZIP", whole.substr(0, 2000));
    write_file(c / "NOISE.ZIP", patterned(3000, 3));
    for (const std::string name : {"CUT.ZIP", "NOISE.ZIP", "MISSING.ZIP"}) {
        const std::string target = name.substr(0, name.find('.'));
        const auto result = run_tool("3", {"-d", name, "C:\\" + target}, c.path());
        EXPECT_EQ(result.exit_code, 1) << name;
        EXPECT_NE(result.output.find("Error: "), std::string::npos) << name << result.output;
        if (std::filesystem::exists(c / target)) {
            EXPECT_TRUE(read_tree(c / target).empty()) << name;
        }
    }
}

// Members we decode ourselves, each checked against every copy of its CRC-32 and sizes the
// archive stores; each bad one fails alone, the good ones around it come out whole.
TEST(zip_tool, every_stored_copy_of_a_members_crc_and_sizes_is_checked) {
    temporary_folder c;
    const std::string text = patterned(50000, 11) + std::string(50000, 't');
    // Above the size decoded whole: decoded in pieces.
    const std::string big = patterned(9u << 20, 13);
    using d = data_descriptor;
    struct member_case {
        zip_test_member member;
        const char* problem;  // nullptr: extracted
    };
    const std::vector<member_case> cases = {
        {{.name = "DEFLATED.TXT", .data = text, .deflate = true}, nullptr},
        {{.name = "STORED.TXT", .data = text}, nullptr},
        {{.name = "SIGNED.TXT", .data = text, .deflate = true, .descriptor = d::with_signature},
         nullptr},
        {{.name = "BARE.TXT", .data = text, .descriptor = d::bare}, nullptr},
        {{.name = "BIG.BIN", .data = big, .deflate = true}, nullptr},
        {{.name = "LOCALCRC.TXT", .data = text, .deflate = true, .local_crc = 0x1234}, "CRC error"},
        {{.name = "DESCCRC.TXT",
          .data = text,
          .deflate = true,
          .descriptor = d::with_signature,
          .descriptor_crc = 0x1234},
         "CRC error"},
        {{.name = "BAREDESC.TXT", .data = text, .descriptor = d::bare, .descriptor_crc = 0x1234},
         "CRC error"},
        {{.name = "CUT.TXT", .data = text, .deflate = true, .cut = 100},
         "damaged: the compressed data is broken"},
        {{.name = "SIZES.TXT", .data = text, .local_original_size = 7}, "different sizes"},
        {{.name = "FAR.TXT", .data = text, .local_offset = 0x7FFFFFF0}, "out of range"},
        {{.name = "LONG.TXT", .data = text, .claimed_extra = 1u << 24}, "out of range"},
    };
    std::vector<zip_test_member> members;
    tree expected;
    for (const auto& [member, problem] : cases) {
        members.push_back(member);
        if (!problem) expected[member.name] = file_digest(member.data);
    }
    write_file(c / "T.ZIP", hand_made_zip(members));
    const auto result = run_tool("3", {"-d", "T.ZIP", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    for (const auto& [member, problem] : cases) {
        if (!problem) continue;
        const auto line = result.output.find("Error: " + member.name + " - ");
        ASSERT_NE(line, std::string::npos) << member.name << "\n" << result.output;
        EXPECT_NE(result.output.substr(line, result.output.find('\r', line) - line).find(problem),
                  std::string::npos)
            << member.name << "\n"
            << result.output;
    }
    EXPECT_EQ(read_tree(c / "OUT"), expected) << result.output;
}

// A ZIP with a program put before it (offsets not moved), and ZIP64 end records and fields
// (zip -fz), plain and behind a program.
TEST(zip_tool, zip64_archives_and_archives_behind_a_program_are_read) {
    temporary_folder c;
    const std::string program = "MZ" + patterned(3000, 17);
    const tree members{{"A.TXT", "first"}, {"B.BIN", file_digest(patterned(70000, 19))}};
    std::vector<std::pair<std::string, std::string>> archives = {
        {"SFX.ZIP",
         program + hand_made_zip({{"A.TXT", "first"}, {"B.BIN", patterned(70000, 19)}})}};
    if (have_program("zip")) {
        write_file(c / "src/A.TXT", "first");
        write_file(c / "src/B.BIN", patterned(70000, 19));
        ASSERT_EQ(
            run_program("zip", {"-q", "-fz", "../Z64.ZIP", "A.TXT", "B.BIN"}, c / "src").exit_code,
            0);
        const std::string zip64 = read_file(c / "Z64.ZIP");
        ASSERT_NE(zip64.find("PK\6\6"), std::string::npos);
        archives.push_back({"Z64.ZIP", zip64});
        archives.push_back({"Z64SFX.ZIP", program + zip64});
    }
    for (const auto& [name, bytes] : archives) {
        write_file(c / name, bytes);
        const auto result =
            run_tool("3", {"-d", name, "C:\\" + name.substr(0, name.find('.'))}, c.path());
        EXPECT_EQ(result.exit_code, 0) << name << "\n" << result.output;
        EXPECT_EQ(read_tree(c / name.substr(0, name.find('.'))), members) << name;
    }
}

// Three members of text deflated by zip; the second one's stream or header broken.
TEST(zip_tool, a_broken_member_does_not_stop_the_archive) {
    if (!have_program("zip")) GTEST_SKIP() << "zip not installed";
    temporary_folder c;
    std::string text;
    for (int i = 0; text.size() < 60000; ++i) text += "member " + std::to_string(i * 7 % 991) + " ";
    for (const std::string name : {"A.TXT", "B.TXT", "C.TXT"}) write_file(c / name, name + text);
    ASSERT_EQ(
        run_program("zip", {"-q", "-9", "T.ZIP", "A.TXT", "B.TXT", "C.TXT"}, c.path()).exit_code,
        0);
    const std::string archive = read_file(c / "T.ZIP");
    const std::size_t second = archive.find("PK\3\4", 4);  // B.TXT's local header
    ASSERT_NE(second, std::string::npos);
    struct damage {
        const char* what;
        std::size_t from, count;
    };
    for (const auto& [what, from, count] : {damage{"compressed stream", second + 30 + 5 + 60, 40},
                                            damage{"local header", second, 4}}) {
        SCOPED_TRACE(what);
        std::string damaged = archive;
        for (std::size_t i = from; i < from + count; ++i) damaged[i] ^= 0xA5;
        write_file(c / "BAD.ZIP", damaged);
        std::filesystem::remove_all(c / "OUT");
        const auto result = run_tool("3", {"-d", "BAD.ZIP", "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_NE(result.output.find("Error: B.TXT - "), std::string::npos) << result.output;
        EXPECT_EQ(read_tree(c / "OUT"), (tree{{"A.TXT", file_digest("A.TXT" + text)},
                                              {"C.TXT", file_digest("C.TXT" + text)}}))
            << result.output;
    }
}

// Directory entries whose data overlaps another member's (one local header named by several
// entries, or a header inside another member's data: how a ZIP bomb is made): the first in the
// archive is written, each later one fails.
TEST(zip_tool, members_whose_data_overlaps_are_reported_and_written_once) {
    temporary_folder c;
    // A.TXT holds a whole local header and data of its own, which INNER.TXT's entry names.
    const std::string inner_member = hand_made_zip({{"INNER.TXT", "inner"}});
    const std::string inner_local = inner_member.substr(0, 30 + 9 + 5);
    const std::uint32_t inner_at = 30 + 5 + 2;  // after A.TXT's header, name and "xx"
    struct overlap_case {
        const char* what;
        std::vector<zip_test_member> members;
        tree written;
        std::vector<std::string> failed;
    };
    const std::vector<overlap_case> cases = {
        {"one local header, three entries",
         {{.name = "A.TXT", .data = "first"},
          {.name = "B.TXT", .data = "first", .local_offset = 0},
          {.name = "C.TXT", .data = "first", .local_offset = 0}},
         {{"A.TXT", "first"}},
         {"B.TXT", "C.TXT"}},
        {"a local header inside another member's data",
         {{.name = "A.TXT", .data = "xx" + inner_local + "yy"},
          {.name = "INNER.TXT", .data = "inner", .local_offset = inner_at},
          {.name = "LAST.TXT", .data = "last"}},
         {{"A.TXT", "xx" + inner_local + "yy"}, {"LAST.TXT", "last"}},
         {"INNER.TXT"}},
    };
    for (const auto& [what, members, written, failed] : cases) {
        SCOPED_TRACE(what);
        write_file(c / "T.ZIP", hand_made_zip(members));
        std::filesystem::remove_all(c / "OUT");
        const auto result = run_tool("3", {"-d", "T.ZIP", "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        for (const std::string& name : failed)
            EXPECT_NE(result.output.find("Error: " + name + " - overlapped components"),
                      std::string::npos)
                << name << "\n"
                << result.output;
        EXPECT_EQ(read_tree(c / "OUT"), written) << result.output;
    }
}

// The central directory may list its entries in any order: members are read in the order of
// their local headers whatever it is, entries naming one header in the directory's order, in
// an archive read whole and in one over 4 MB (its directory read through a window).
TEST(zip_tool, members_are_read_in_the_order_of_their_local_headers) {
    temporary_folder c;
    const std::string big(std::size_t{4} << 20, 'b');
    struct order_case {
        const char* what;
        std::vector<zip_test_member> members;
        std::vector<std::size_t> directory_order;
        std::vector<std::string> lines;  // the report's member lines, in order
        tree written;
    };
    const std::vector<order_case> cases = {
        {"reversed",
         {{.name = "A.TXT", .data = "a"},
          {.name = "B.TXT", .data = "b"},
          {.name = "C.TXT", .data = "c"}},
         {2, 1, 0},
         {"Extracting: A.TXT", "Extracting: B.TXT", "Extracting: C.TXT"},
         {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}}},
        {"shuffled, over 4 MB",
         {{.name = "A.TXT", .data = "a"},
          {.name = "BIG.DAT", .data = big},
          {.name = "C.TXT", .data = "c"},
          {.name = "D.TXT", .data = "d"}},
         {3, 0, 2, 1},
         {"Extracting: A.TXT", "Extracting: BIG.DAT", "Extracting: C.TXT", "Extracting: D.TXT"},
         {{"A.TXT", "a"}, {"BIG.DAT", file_digest(big)}, {"C.TXT", "c"}, {"D.TXT", "d"}}},
        {"one local header, three entries, reversed",
         {{.name = "A.TXT", .data = "first"},
          {.name = "B.TXT", .data = "first", .local_offset = 0},
          {.name = "C.TXT", .data = "first", .local_offset = 0}},
         {2, 1, 0},
         {"Extracting: C.TXT", "Error: B.TXT - overlapped components: its data overlaps C.TXT's",
          "Error: A.TXT - overlapped components: its data overlaps C.TXT's"},
         {{"C.TXT", "first"}}},
    };
    for (const auto& [what, members, directory_order, lines, written] : cases) {
        SCOPED_TRACE(what);
        write_file(c / "T.ZIP", hand_made_zip(members, directory_order));
        std::filesystem::remove_all(c / "OUT");
        const auto result = run_tool("3", {"-d", "T.ZIP", "OUT"}, c.path());
        std::size_t at = 0;
        for (const std::string& line : lines) {
            at = result.output.find(line + "\r\n", at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << result.output;
        }
        EXPECT_EQ(read_tree(c / "OUT"), written) << result.output;
    }
}

// A ZIP cut short in or before its central directory is read from its local headers; the
// report says so and the exit code is 1, since members past the cut cannot be known. What is
// left of the directory still says which members are links or special files: none is written
// as a file.
TEST(zip_tool, members_of_a_zip_without_its_whole_directory_are_salvaged_and_said_so) {
    temporary_folder c;
    const std::vector<zip_test_member> members = {
        {.name = "A.TXT", .data = "first"},
        {.name = "LINK", .data = "A.TXT", .symlink = true},
        {.name = "PIPE", .data = "", .unix_mode = 0010644},
        {.name = "B.TXT", .data = "second"}};
    const std::string whole = hand_made_zip(members);
    const std::size_t directory = whole.find("PK\1\2");
    const std::size_t end = whole.find("PK\5\6");
    // The entry count of the end record one more than the directory holds.
    std::string overcounted = whole;
    overcounted[end + 8] = overcounted[end + 10] = static_cast<char>(members.size() + 1);
    struct cut_case {
        const char* what;
        std::string archive;
        const char* says;
    };
    const std::vector<cut_case> cases = {
        {"no end record", whole.substr(0, end), "no end of central directory"},
        {"cut in the last directory entry", whole.substr(0, end - 3),
         "no end of central directory"},
        {"an end record counting more entries", overcounted, "the central directory is damaged"},
    };
    for (const auto& [what, archive, says] : cases) {
        SCOPED_TRACE(what);
        write_file(c / "T.ZIP", archive);
        std::filesystem::remove_all(c / "OUT");
        const auto result = run_tool("3", {"-d", "T.ZIP", "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_NE(result.output.find(std::string("Error: ") + says), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("Error: LINK - symbolic link not created"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("Error: PIPE - special file not created"), std::string::npos)
            << result.output;
        EXPECT_EQ(read_tree(c / "OUT"), (tree{{"A.TXT", "first"}, {"B.TXT", "second"}}))
            << result.output;
    }
    // The local headers alone cannot tell: cut before the directory, the members come out
    // as the headers give them.
    write_file(c / "T.ZIP", whole.substr(0, directory));
    std::filesystem::remove_all(c / "OUT");
    const auto headers_only = run_tool("3", {"-d", "T.ZIP", "OUT"}, c.path());
    EXPECT_EQ(headers_only.exit_code, 1) << headers_only.output;
    EXPECT_NE(headers_only.output.find(
                  "Error: no end of central directory: members read from the local headers"),
              std::string::npos)
        << headers_only.output;

    // A whole archive refuses them as well.
    write_file(c / "T.ZIP", whole);
    std::filesystem::remove_all(c / "OUT");
    const auto intact = run_tool("3", {"-d", "T.ZIP", "OUT"}, c.path());
    EXPECT_EQ(intact.exit_code, 1) << intact.output;
    EXPECT_NE(intact.output.find("Error: PIPE - special file not created"), std::string::npos)
        << intact.output;
    EXPECT_EQ(read_tree(c / "OUT"), (tree{{"A.TXT", "first"}, {"B.TXT", "second"}}))
        << intact.output;
}

// Names without the UTF-8 flag: UTF-8 when made on Unix (zip there writes them so, unflagged),
// code page 437 when made on DOS, or when not valid UTF-8.
TEST(zip_tool, names_of_unix_zips_are_utf8_and_of_dos_zips_code_page_437) {
    temporary_folder c;
    write_file(c / "NAMES.ZIP", hand_made_zip({{"CAF\x90.TXT", "dos", false, {}, 0},
                                               {"\x82T\x82.TXT", "not utf-8", false, {}, 3},
                                               {"Ma\xC3\xB1"
                                                "ana.txt",
                                                "unix",
                                                false,
                                                {},
                                                3}}));
    const auto result = run_tool("3", {"-d", "NAMES.ZIP", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // The lines show each name in code page 437, whatever it was read as.
    for (const std::string line : {"Extracting: CAF\x90.TXT\r\n", "Extracting: \x82T\x82.TXT\r\n",
                                   "Extracting: Ma\xA4"
                                   "ana.txt\r\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
    EXPECT_EQ(read_tree(c / "OUT"), (tree{{"CAF\u00C9.TXT", "dos"},
                                          {"\u00E9T\u00E9.TXT", "not utf-8"},
                                          {"Ma\u00F1ana.txt", "unix"}}));
    if (!have_program("zip")) GTEST_SKIP() << "zip not installed";
    write_file(c / "src/R\u00E9sum\u00E9.doc", "cv");
    ASSERT_EQ(
        run_program("zip", {"-q", "../UNIX.ZIP", "R\u00E9sum\u00E9.doc"}, c / "src").exit_code, 0);
    const auto made = run_tool("3", {"-d", "UNIX.ZIP", "UNIX"}, c.path());
    EXPECT_EQ(made.exit_code, 0) << made.output;
    EXPECT_EQ(read_tree(c / "UNIX"), (tree{{"R\u00E9sum\u00E9.doc", "cv"}}));
}

// Names that differ only in case, or hold characters DOS refuses: every member is written,
// where DOS reaches it, and its line says under which name.
TEST(zip_tool, no_member_is_dropped_or_put_out_of_reach_by_its_name) {
    temporary_folder c;
    write_file(c / "NAMES.ZIP", hand_made_zip({{"Readme.txt", "first"},
                                               {"README.TXT", "second"},
                                               {"what?.txt", "question"},
                                               {"time 12:00.txt", "colon"}}));
    const auto result = run_tool("3", {"-d", "NAMES.ZIP", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("Extracting: what?.txt as what_.txt - characters DOS refuses"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Extracting: time 12:00.txt as time 12_00.txt - "),
              std::string::npos)
        << result.output;
    const auto alias_line = result.output.find("Extracting: README.TXT as ");
    ASSERT_NE(alias_line, std::string::npos) << result.output;
    const auto tree = read_tree(c / "OUT");
    EXPECT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree.at("Readme.txt"), "first");
    EXPECT_EQ(tree.at("what_.txt"), "question");
    EXPECT_EQ(tree.at("time 12_00.txt"), "colon");
    const std::size_t alias_at = alias_line + std::string("Extracting: README.TXT as ").size();
    const std::string alias =
        result.output.substr(alias_at, result.output.find(' ', alias_at) - alias_at);
    EXPECT_EQ(tree.at(alias), "second") << result.output;
    EXPECT_EQ(alias, "README~1.TXT");
    EXPECT_NE(result.output.find("4 file(s) extracted"), std::string::npos) << result.output;
}

// 1,100 members of one name in different folders, flattened without -d: every one is a file
// of its own under a short name, and the count says so.
TEST(zip_tool, members_of_one_name_flattened_are_all_kept) {
    temporary_folder c;
    std::vector<zip_test_member> members;
    std::multiset<std::string> expected;
    for (int k = 0; k < 1100; ++k) {
        members.push_back({"D" + std::to_string(k) + "/SAME.TXT", "member " + std::to_string(k)});
        expected.insert(members.back().data);
    }
    write_file(c / "SAME.ZIP", hand_made_zip(members));
    const auto result = run_tool("3", {"SAME.ZIP", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 0) << result.output.substr(result.output.size() - 500);
    EXPECT_NE(result.output.find("\r\n1100 file(s) extracted\r\n"), std::string::npos)
        << result.output.substr(result.output.size() - 500);
    std::multiset<std::string> found;
    for (const auto& [name, contents] : read_tree(c / "OUT")) {
        EXPECT_LE(name.size(), 12u) << name;
        found.insert(contents);
    }
    EXPECT_EQ(found, expected);
}

// The same archive extracted twice into one folder after a file of the first run was edited:
// the edit stays, and the member goes under the alias DOS would give it next, the line saying so.
TEST(zip_tool, a_second_extraction_writes_over_nothing) {
    temporary_folder c;
    write_file(c / "TWICE.ZIP",
               hand_made_zip({{"README.TXT", "original"}, {"long name.txt", "long"}}));
    ASSERT_EQ(run_tool("3", {"-d", "TWICE.ZIP", "OUT"}, c.path()).exit_code, 0);
    write_file(c / "OUT/README.TXT", "edited");
    const auto again = run_tool("3", {"-d", "TWICE.ZIP", "OUT"}, c.path());
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_NE(again.output.find("Extracting: README.TXT as README~1.TXT - a file of that name "
                                "was in the target before\r\n"),
              std::string::npos)
        << again.output;
    EXPECT_NE(again.output.find("Extracting: long name.txt as LONGNA~2.TXT - "), std::string::npos)
        << again.output;
    EXPECT_NE(again.output.find("2 file(s) extracted"), std::string::npos) << again.output;
    EXPECT_EQ(read_tree(c / "OUT"), (tree{{"README.TXT", "edited"},
                                          {"long name.txt", "long"},
                                          {"README~1.TXT", "original"},
                                          {"LONGNA~2.TXT", "long"}}));
}

TEST(zip_tool, empty_archives_and_split_sets_are_named_as_such) {
    temporary_folder c;
    write_file(c / "EMPTY.ZIP", "PK\5\6"s + std::string(18, '\0'));
    const auto empty = run_tool("3", {"-d", "EMPTY.ZIP", "OUT"}, c.path());
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_NE(empty.output.find("empty ZIP archive"), std::string::npos) << empty.output;
    if (!have_program("zip")) GTEST_SKIP() << "zip not installed";
    write_file(c / "BIG.BIN", patterned(200000, 5));
    ASSERT_EQ(
        run_program("zip", {"-q", "-0", "-s", "64k", "SPLIT.ZIP", "BIG.BIN"}, c.path()).exit_code,
        0);
    ASSERT_TRUE(std::filesystem::exists(c / "SPLIT.z01"));
    for (const auto& [part, words] :
         {std::pair{"SPLIT.ZIP", "parts of a split ZIP set"},
          std::pair{"SPLIT.z01", "the first part of a split ZIP set"}}) {
        const auto result = run_tool("3", {"-d", (c / part).string(), "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << part;
        EXPECT_NE(result.output.find(words), std::string::npos) << part << "\n" << result.output;
    }
}

// Text files differ from the originals only in their line ends (the originals' copy has LF).
std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The sharpcompress archives hold the files of fixtures/archives/originals: every member
// extracted must be one of them; a member not extracted must be an unsupported method.
TEST(zip_tool, sharpcompress_archives_hold_the_original_files) {
    const auto zips = fixture_directory() / "zip";
    if (!std::filesystem::exists(zips)) GTEST_SKIP() << "no fixtures at " << zips;
    std::set<std::string> originals;
    for (const auto& file :
         std::filesystem::recursive_directory_iterator(fixture_directory() / "originals"))
        if (file.is_regular_file())
            originals.insert(without_carriage_returns(read_file(file.path())));
    for (const auto& entry : std::filesystem::directory_iterator(zips)) {
        temporary_folder c;
        const auto result =
            run_tool("3", {"-d", "-$", "-e", entry.path().string(), "OUT"}, c.path());
        std::size_t files = 0;
        for (const auto& file : std::filesystem::recursive_directory_iterator(c / "OUT")) {
            if (!file.is_regular_file()) continue;
            ++files;
            EXPECT_TRUE(originals.count(without_carriage_returns(read_file(file.path()))))
                << entry.path() << ": " << file.path();
        }
        std::size_t unsupported = 0;
        for (auto at = result.output.find("method not supported"); at != std::string::npos;
             at = result.output.find("method not supported", at + 1))
            ++unsupported;
        EXPECT_EQ(files + unsupported, 3u) << entry.path() << "\n" << result.output;
        EXPECT_EQ(result.exit_code, unsupported == 0 ? 0 : 1) << result.output;
    }
}

}  // namespace
}  // namespace archive::test_helpers
