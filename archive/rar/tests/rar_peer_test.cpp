// Tool "6" on the RAR 1.5, 2.0, 2.9 and stored-only fixtures, compared with what unar extracts
// from the same archives: the same files with the same contents, links refused and reported;
// the RAR 1.3 fixtures, which unar does not read, against their own sums and what they hold.
#include <gtest/gtest.h>

#include "archive/dos_names.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

struct peer_case {
    std::string archive;
    int exit_code;
    std::vector<std::string> peer_fails;  // members unar cannot read (ours are CRC-checked)
};

const std::vector<peer_case> peer_cases = {
    {"Rar15.rar", 0, {}},
    {"rar15-comment.rar", 0, {"FILE1.TXT"}},
    {"rar15-comment-lock.rar", 0, {"FILE1.TXT"}},
    {"Rar2.rar", 0, {}},
    {"Rar2.multi.rar", 0, {}},
    {"rar2-unix-owner.rar", 0, {}},
    {"rar202-comment-nopsw.rar", 0, {}},
    {"rar3-old.rar", 0, {}},
    {"rar3-vols.part01.rar", 0, {}},
    {"rar3-versions.rar", 0, {}},
    {"la_noeof.rar", 0, {}},
    {"rar3-symlink-unix.rar", 1, {}},
    // RAR 2.9: LZ and PPM blocks, filters, solid sets, volumes, a self-extractor.
    {"Rar.solid.rar", 0, {}},
    {"rar3-solid.rar", 0, {}},
    {"Rar.Audio_program.rar", 0, {}},
    {"Rar.comment.rar", 0, {}},
    {"Rar4.rar", 0, {}},
    {"Rar4.multi.part01.rar", 0, {}},
    {"rar3-comment-plain.rar", 0, {}},
    {"rar3-subdirs.rar", 0, {}},
    {"la_compress_best.rar", 1, {}},
    {"la_ppmd_lzss_conversion.rar", 0, {}},
    {"la_filter.rar", 0, {}},
    {"la_multi_lzss_blocks.rar", 0, {}},
    {"la_rar3_lowdist_reset.rar", 0, {}},
    // A delta filter without channels: its four bytes are the filter memory as it stands (unar
    // fails the member; bsdtar writes the same four zeros, which match the stored CRC).
    {"la_unbound_staticdata.rar", 0, {"poc_b76.txt"}},
    {"la_sfx.exe", 0, {}},
};

std::filesystem::path rar_fixture(const std::string& name) {
    return fixture_directory() / "rar" / name;
}

TEST(rar_peer, trees_equal_what_unar_extracts) {
    if (!std::filesystem::exists(rar_fixture("Rar15.rar"))) GTEST_SKIP() << "no RAR fixtures";
    if (!have_program("unar")) GTEST_SKIP() << "unar is not installed";
    for (const auto& test : peer_cases) {
        SCOPED_TRACE(test.archive);
        temporary_folder c;
        const auto ours = run_tool("6", {"x", rar_fixture(test.archive).string(), "OUT"}, c.path());
        EXPECT_EQ(ours.exit_code, test.exit_code) << ours.output;
        const auto peer = run_program(
            "unar", {"-q", "-D", "-o", (c / "PEER").string(), rar_fixture(test.archive).string()});
        // Characters DOS refuses in names (";" of RAR's file versions, which unar keeps) are
        // written as "_" here.
        std::map<std::string, std::string> expected;
        for (const auto& [name, contents] : read_tree(c / "PEER")) {
            std::string dos_name;
            for (std::size_t start = 0; start < name.size();) {
                std::size_t end = name.find('/', start);
                if (end == std::string::npos) end = name.size();
                std::string component = name.substr(start, end - start);
                const bool link = end == name.size() && component.ends_with("@");
                if (link) component.pop_back();
                dos_name +=
                    archive::with_refused_characters_replaced(component) + (link ? "@" : "");
                if (end < name.size()) dos_name += '/';
                start = end + 1;
            }
            expected[dos_name] = contents;
        }
        ASSERT_TRUE(std::filesystem::exists(c / "OUT")) << ours.output;
        auto found = read_tree(c / "OUT");
        for (auto entry = expected.begin(); entry != expected.end();) {
            // Links are refused here, and reported.
            if (entry->first.ends_with("@")) {
                const std::string name = entry->first.substr(0, entry->first.size() - 1);
                EXPECT_NE(ours.output.find(name + " - symbolic link not created"),
                          std::string::npos)
                    << name << "\n"
                    << ours.output;
                entry = expected.erase(entry);
            } else {
                ++entry;
            }
        }
        for (const auto& name : test.peer_fails) {
            EXPECT_TRUE(found.count(name)) << name;
            expected.erase(name);
            found.erase(name);
        }
        EXPECT_EQ(found, expected) << ours.output;
    }
}

// Archive and member comments, old form (RAR 1.5, RAR 2.0 packed) and new ("CMT" sub-blocks).
// RAR 5: solid streams, the four filters (E8 in Rar5.solid, ARM and delta in la5_arm, E8E9 in
// la5_multiarchive), BLAKE2sp, volume sets (a solid one too), links; compared with bsdtar, which
// reads every one of them (unar fails the solid ones).
struct rar5_case {
    std::string archive;
    int exit_code;
    // Members written here that bsdtar refuses (a file under the name of a link it made: here
    // the link is refused and the name is an ordinary folder inside the target).
    std::vector<std::string> peer_refuses;
};

const std::vector<rar5_case> rar5_cases = {
    {"Rar5.solid.rar", 0, {}},
    {"rar5-subdirs.rar", 0, {}},
    {"rar5-vols.part01.rar", 0, {}},
    {"rar5-evil-symlink-traversal.rar", 1, {"up/", "up/pwned.txt"}},
    {"la5_arm.rar", 0, {}},
    {"la5_blake2.rar", 0, {}},
    {"la5_compressed.rar", 0, {}},
    {"la5_stored.rar", 0, {}},
    {"la5_solid.rar", 0, {}},
    {"la5_win32.rar", 0, {}},
    {"la5_multiarchive_solid.part01.rar", 0, {}},
    {"la5_multiarchive.part01.rar", 0, {}},
    {"unarc.part01.rar", 0, {}},
};

TEST(rar_peer, rar5_trees_equal_what_bsdtar_extracts) {
    if (!std::filesystem::exists(rar_fixture("la5_arm.rar"))) GTEST_SKIP() << "no RAR fixtures";
    if (!have_program("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
    for (const auto& test : rar5_cases) {
        SCOPED_TRACE(test.archive);
        temporary_folder c;
        const auto ours = run_tool("6", {"x", rar_fixture(test.archive).string(), "OUT"}, c.path());
        EXPECT_EQ(ours.exit_code, test.exit_code) << ours.output;
        // bsdtar reads a volume set as the volumes one after the other on its input.
        std::string volumes = rar_fixture(test.archive).string();
        if (const auto part = volumes.find(".part01."); part != std::string::npos)
            volumes = volumes.substr(0, part) + ".part*.rar";
        if (const auto part = volumes.find(".part1."); part != std::string::npos)
            volumes = volumes.substr(0, part) + ".part*.rar";
        std::filesystem::create_directory(c / "PEER");
        run_program("sh", {"-c", "cat " + volumes + " | bsdtar -xf - -C " + (c / "PEER").string()});
        auto expected = read_tree(c / "PEER");
        for (auto entry = expected.begin(); entry != expected.end();) {
            // Links are refused here, and reported.
            if (entry->first.ends_with("@")) {
                EXPECT_NE(ours.output.find(" - symbolic link not created"), std::string::npos)
                    << ours.output;
                entry = expected.erase(entry);
            } else {
                ++entry;
            }
        }
        auto found = read_tree(c / "OUT");
        for (const auto& name : test.peer_refuses) EXPECT_EQ(found.erase(name), 1u) << name;
        EXPECT_EQ(found, expected) << ours.output;
    }
}

TEST(rar_peer, comments_are_shown_as_notes) {
    if (!std::filesystem::exists(rar_fixture("Rar15.rar"))) GTEST_SKIP() << "no RAR fixtures";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"rar15-comment.rar",
         {"Comment: RARcomment -----\r\n", "FILE1.TXT: file1comment -----\r\n",
          "FILE2.TXT: file2comment -----\r\n"}},
        {"rar202-comment-nopsw.rar", {"Comment: RARcomment\r\n", "FILE1.TXT: file1comment\r\n"}},
        {"rar3-comment-plain.rar",
         {"Comment: RARcomment\r\n", "file1.txt: Comment1v2\r\n", "file2.txt: Comment2v2\r\n"}},
    };
    for (const auto& [archive, lines] : cases) {
        temporary_folder c;
        const auto result = run_tool("6", {"x", rar_fixture(archive).string(), "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << archive << "\n" << result.output;
        for (const auto& line : lines)
            EXPECT_NE(result.output.find(line), std::string::npos) << archive << "\n"
                                                                   << result.output;
    }
}

// RAR 1.3 and 1.4 archives made by RAR 1.402, which no peer here reads (unar 1.10 and
// libarchive refuse them): each member checked against its stored 16-bit sum, the trees as the
// files the archives were made of (sizes; the short ones' contents).
TEST(rar_peer, rar13_archives_unpack_as_their_sums_say) {
    if (!std::filesystem::exists(rar_fixture("rar13-multifil.rar"))) GTEST_SKIP() << "no fixtures";
    const std::string hello = "Hello, RAR 1.402 fixture world.\r\n";
    const std::string tiny = "AAAAAAAA\r\n";
    const std::string big80k = "<81920 bytes, CRC 6EE6A4A9>";
    using tree = std::map<std::string, std::string>;
    const struct {
        std::string archive;
        int exit_code;
        tree files;  // read_tree's: short contents, or the size and CRC-32 of longer ones
        std::vector<std::string> lines;
    } cases[] = {
        {"rar13-multifil.rar", 0, {{"HELLO.TXT", hello}, {"TINY.TXT", tiny}}, {}},
        {"rar13-empty.rar", 0, {{"EMPTY.BIN", ""}}, {}},
        {"rar13-withdir.rar", 0, {{"SUBDIR/", ""}, {"SUBDIR/INNER.TXT", "Inside subdir.\r\n"}}, {}},
        {"rar13-big80k.rar", 0, {{"BIG80K.TXT", big80k}}, {}},
        {"rar13-repeatb.rar", 0, {{"REPEATB.BIN", "<8192 bytes, CRC B6675307>"}}, {}},
        {"rar13-solid.rar",
         0,
         {{"BIG80K.TXT", big80k}, {"HELLO.TXT", hello}, {"TINY.TXT", tiny}},
         {}},
        {"rar13-multivol.rar",
         0,
         {{"RANDOM.BIN", "<65536 bytes, CRC 810198E4>"}},
         {"Volume set of 4 volumes"}},
        {"rar13-cmultiv.rar",
         0,
         {{"CMULTI.TXT", "<98304 bytes, CRC 53740F36>"}},
         {"Volume set of 8 volumes"}},
        {"rar13-comment.rar",
         0,
         {{"HELLO.TXT", "Hello, comment fixture.\r\n"}},
         {"Comment: This is the archive comment.\r\n"}},
        {"rar13-fcomm.rar",
         0,
         {{"HELLO.TXT", "Hello, file comment fixture.\r\n"}},
         {"HELLO.TXT: FCOM\r\n"}},
        {"rar13-storepwd.rar", 1, {}, {"SECRET.TXT - encrypted: not extracted"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.archive);
        temporary_folder c;
        const auto result =
            run_tool("6", {"x", rar_fixture(test.archive).string(), "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, test.exit_code) << result.output;
        for (const auto& line : test.lines)
            EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
        EXPECT_EQ(std::filesystem::exists(c / "OUT") ? read_tree(c / "OUT") : tree{}, test.files)
            << result.output;
    }
    // A byte of a stored member changed: its sum no longer holds, the member after it is read.
    temporary_folder c;
    std::string bytes = read_file(rar_fixture("rar13-multifil.rar"));
    bytes[bytes.find(hello) + 5] ^= 0x20;
    write_file(c / "BAD.RAR", bytes);
    const auto result = run_tool("6", {"x", "BAD.RAR", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("Error: HELLO.TXT - CRC error"), std::string::npos)
        << result.output;
    EXPECT_EQ(read_tree(c / "OUT"), (tree{{"TINY.TXT", tiny}}));
}

// Behind a program: RAR 1.4's self-extractor is told by "RSFX" at offset 28 of its "MZ" header;
// another program that holds the marker's bytes is no archive.
TEST(rar_peer, rar13_behind_a_self_extracting_program) {
    if (!std::filesystem::exists(rar_fixture("rar13-multifil.rar"))) GTEST_SKIP() << "no fixtures";
    const std::string archive = read_file(rar_fixture("rar13-multifil.rar"));
    std::string program = "MZ" + std::string(26, '\0') + "RSFX" + std::string(6000, '\x90');
    const struct {
        const char* what;
        std::string bytes;
        int exit_code;
        std::size_t files;
    } cases[] = {
        {"a RAR 1.4 self-extractor", program + archive, 0, 2},
        {"another program", "MZ" + std::string(6000, '\x90') + archive, 1, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        temporary_folder c;
        write_file(c / "SFX.EXE", test.bytes);
        const auto result = run_tool("6", {"x", "SFX.EXE", "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, test.exit_code) << result.output;
        const auto found = std::filesystem::exists(c / "OUT")
                               ? read_tree(c / "OUT")
                               : std::map<std::string, std::string>{};
        EXPECT_EQ(found.size(), test.files) << result.output;
    }
}

// Hostile and broken archives: a message that says what is wrong, a non-zero exit, and nothing
// written outside the target.
TEST(rar_peer, hostile_archives_are_reported) {
    if (!std::filesystem::exists(rar_fixture("Rar15.rar"))) GTEST_SKIP() << "no RAR fixtures";
    struct hostile_case {
        std::string what;
        std::vector<std::string> volumes;  // copied into drive C:, the first one unpacked
        std::string words;
        std::size_t cut_last_to = 0;  // the last volume copied only this far
    };
    const std::vector<hostile_case> cases = {
        {"a huge end block", {"la_endarc_huge.rar"}, "damaged block header"},
        {"a huge sub-block", {"la_newsub_huge.rar"}, "cut short"},
        {"a huge link", {"la_symlink_huge.rar"}, "cut short"},
        {"a malformed archive", {"Rar.malformed_512byte.rar"}, "Error:"},
        {"encrypted members", {"rar202-comment-psw.rar"}, "FILE1.TXT - encrypted: not extracted"},
        {"encrypted RAR 2.9 members", {"Rar.encrypted_filesOnly.rar"}, "encrypted"},
        {"a missing volume", {"rar3-old.rar", "rar3-old.r00"}, "volume rar3-old.r01 is missing"},
        {"a cut volume",
         {"Rar2.multi.rar", "Rar2.multi.r00", "Rar2.multi.r01", "Rar2.multi.r02"},
         "Rar2.multi.r02 is cut short",
         5000},
        {"a missing RAR 1.3 volume",
         {"rar13-multivol.rar", "rar13-multivol.r00", "rar13-multivol.r01"},
         "volume rar13-multivol.r02 is missing"},
        {"a cut RAR 1.3 volume",
         {"rar13-cmultiv.rar", "rar13-cmultiv.r00"},
         "rar13-cmultiv.r00 is cut short",
         1000},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        temporary_folder c;
        for (std::size_t i = 0; i < test.volumes.size(); ++i) {
            std::string contents = read_file(rar_fixture(test.volumes[i]));
            if (i + 1 == test.volumes.size() && test.cut_last_to) contents.resize(test.cut_last_to);
            write_file(c / test.volumes[i], contents);
        }
        const auto result = run_tool("6", {"x", test.volumes[0], "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_NE(result.output.find(test.words), std::string::npos) << result.output;
        for (const auto& [name, digest] : read_tree(c.path())) {
            const bool volume =
                std::find(test.volumes.begin(), test.volumes.end(), name) != test.volumes.end();
            EXPECT_TRUE(volume || name.starts_with("OUT")) << name;
        }
    }
}

}  // namespace
}  // namespace archive::test_helpers
