// ZOKI's extractor lines run through the machine's real interpreter, which finds "3" in the
// tool directory: a plain extraction and one into the Virtual Disk work folder behind A:, quoted
// and wildcard sources, and a target folder swapped for a link leading out of the drive.
#include <gtest/gtest.h>

#include "archive/zip/tests/zip_writer.h"
#include "test_support/entry_swapper.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

using tree = std::map<std::string, std::string>;

TEST(interpreter_tool, zoki_zip_lines_unpack_through_the_interpreter) {
    if (!std::filesystem::exists(std::string(ZOKI_BUILD_DIRECTORY) + "/bin/dos"))
        GTEST_SKIP() << "the interpreter is not built";
    temporary_folder c;
    write_file(c / "GAME.ZIP",
               hand_made_zip({{"README.TXT", "read me\r\n"}, {"DATA\\LEVEL1.DAT", "level one"}}));
    const tree unpacked = {
        {"README.TXT", "read me\r\n"}, {"DATA/", ""}, {"DATA/LEVEL1.DAT", "level one"}};

    // The No branch: source and target as typed.
    const auto plain = run_dos_line("3 -d -$ -e game.zip c:\\games\\new", c.path());
    EXPECT_EQ(plain.output,
              "Extracting: README.TXT\r\nExtracting: DATA\\LEVEL1.DAT\r\n2 file(s) extracted\r\n");
    EXPECT_EQ(read_tree(c / "games/new"), unpacked);

    // The Virtual Disk branch: the work folder made, A: substituted onto it, then the line
    // with the work folder as its target; what lands there is seen through A: as well.
    const auto machine = std::filesystem::path(c.path().string() + ".machine");
    EXPECT_EQ(run_dos_line("md c:\\dos\\kvt$$$.$$$", c.path()).exit_code, 0);
    EXPECT_EQ(run_dos_line("subst a: c:\\dos\\kvt$$$.$$$>nul", c.path()).exit_code, 0);
    const auto virtual_disk = run_dos_line("3 -d -$ -e c:\\game.zip c:\\dos\\kvt$$$.$$$", c.path());
    const auto through_a = run_dos_line("3 -d -$ -e c:\\game.zip a:\\copy", c.path());
    EXPECT_NE(through_a.output.find("2 file(s) extracted"), std::string::npos) << through_a.output;
    auto expected = unpacked;
    expected["copy/"] = "";
    for (const auto& [name, contents] : unpacked) expected["copy/" + name] = contents;
    EXPECT_EQ(read_tree(machine / "DOS/kvt$$$.$$$"), expected) << virtual_disk.output;
}

// A line for the wrong format, or a source that is no archive, leaves no empty target folder
// behind (a folder that was there before stays) and a message without host paths.
TEST(interpreter_tool, nothing_extracted_leaves_no_new_target_folder) {
    temporary_folder c;
    write_file(c / "GAME.ZIP", hand_made_zip({{"README.TXT", "read me\r\n"}}));
    write_file(c / "EMPTY.ZIP", "");
    std::filesystem::create_directory(c / "KEPT");
    struct line_case {
        std::string tool;
        std::vector<std::string> arguments;
        const char* target;
        bool target_left;
    };
    const line_case cases[] = {
        {"2", {"GAME.ZIP", "IMG", "/e"}, "IMG", false},
        {"4", {"x", "GAME.ZIP", "ARJ", "-v", "-jv", "-jr"}, "ARJ", false},
        {"5", {"x", "GAME.ZIP", "LZH"}, "LZH", false},
        {"8", {"GAME.ZIP", "ARC"}, "ARC", false},
        {"3", {"-d", "-$", "-e", "EMPTY.ZIP", "ZIP"}, "ZIP", false},
        {"3", {"-d", "-$", "-e", "EMPTY.ZIP", "KEPT"}, "KEPT", true},
        {"3", {"-d", "-$", "-e", "GAME.ZIP", "GOOD"}, "GOOD", true},
    };
    for (const auto& [tool, arguments, target, target_left] : cases) {
        const auto result = run_tool(tool, arguments, c.path());
        EXPECT_EQ(std::filesystem::exists(c / target), target_left) << tool << " " << target << "\n"
                                                                    << result.output;
        // Messages name what the user typed, never the host's folders behind the drives.
        EXPECT_EQ(result.output.find(c.path().string()), std::string::npos) << result.output;
    }
    EXPECT_EQ(read_file(c / "GOOD/README.TXT"), "read me\r\n");
}

// The tool's paths are read as the interpreter reads them: a long name in double quotes, and
// a wildcard source, each archive it matches unpacked in turn (the format's extension added to
// a pattern without one), none writing over what an earlier one unpacked.
TEST(interpreter_tool, quoted_long_names_and_wildcard_sources) {
    temporary_folder c;
    write_file(c / "My Zip File.zip", hand_made_zip({{"LONG.TXT", "long"}}));
    write_file(c / "Z1.ZIP", hand_made_zip({{"ONE.TXT", "one"}}));
    write_file(c / "Z2.ZIP", hand_made_zip({{"TWO.TXT", "two"}}));
    write_file(c / "ZED.TXT", "not an archive");
    write_file(c / "Y1.ZIP", hand_made_zip({{"SAME.TXT", "first"}}));
    write_file(c / "Y2.ZIP", hand_made_zip({{"SAME.TXT", "second"}}));
    struct line_case {
        std::string line;
        tree unpacked;  // under C:\OUT; empty: none, and no folder OUT
        int exit_code;
    };
    const line_case cases[] = {
        {"3 -d -$ -e \"My Zip File.zip\" out", {{"LONG.TXT", "long"}}, 0},
        {"3 -d -$ -e \"c:\\my zip file.zip\" \"out\"", {{"LONG.TXT", "long"}}, 0},
        {"3 -d -$ -e z*.zip out", {{"ONE.TXT", "one"}, {"TWO.TXT", "two"}}, 0},
        {"3 -d -$ -e c:\\z? out", {{"ONE.TXT", "one"}, {"TWO.TXT", "two"}}, 0},
        {"3 -d -$ -e z2.* out", {{"TWO.TXT", "two"}}, 0},
        {"3 -d -$ -e y*.zip out", {{"SAME.TXT", "first"}, {"SAME~1.TXT", "second"}}, 0},
        {"3 -d -$ -e q*.zip out", {}, 1},
        {"3 -d -$ -e My Zip File.zip out", {}, 2},
    };
    for (const auto& [line, unpacked, exit_code] : cases) {
        const auto result = run_dos_line(line, c.path());
        EXPECT_EQ(result.exit_code, exit_code) << line << "\n" << result.output;
        if (unpacked.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c / "out")) << line;
        } else if (std::filesystem::is_directory(c / "out")) {
            EXPECT_EQ(read_tree(c / "out"), unpacked) << line << "\n" << result.output;
        } else {
            ADD_FAILURE() << line << ": nothing unpacked\n" << result.output;
        }
        std::filesystem::remove_all(c / "out");
    }
    // The bound on what a run writes holds for all the archives together.
    const auto bounded = run_tool("3", {"-d", "Z*.ZIP", "OUT"}, c.path(), {{"DOSMAXOUTPUT", "4"}});
    EXPECT_EQ(bounded.exit_code, 1) << bounded.output;
    EXPECT_EQ(read_tree(c / "OUT"), (tree{{"ONE.TXT", "one"}})) << bounded.output;
    std::filesystem::remove_all(c / "OUT");
    const auto both = run_dos_line("3 -d -$ -e z*.zip out", c.path());
    EXPECT_EQ(both.output,
              "Archive: Z1.ZIP\r\nExtracting: ONE.TXT\r\nArchive: Z2.ZIP\r\nExtracting: "
              "TWO.TXT\r\n2 file(s) extracted\r\n");
}

// A wildcard that matches every volume of a RAR set unpacks the set once, from its first volume.
TEST(interpreter_tool, a_wildcard_over_a_volume_set_unpacks_it_once) {
    const auto fixtures = fixture_directory() / "rar";
    if (!std::filesystem::exists(fixtures / "Rar4.multi.part01.rar"))
        GTEST_SKIP() << "no fixtures at " << fixtures;
    temporary_folder c;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Rar4.multi.part") || name.starts_with("Rar2.multi."))
            std::filesystem::copy_file(entry, c / name);
    }
    struct set_case {
        std::string first, wildcard;  // the lines, each with its target to add
    };
    for (const auto& [first, wildcard] : {set_case{"6 x rar4.multi.part01.rar ", "6 x rar4*.rar "},
                                          {"6 x rar2.multi.rar ", "6 x rar2*.* "}}) {
        const auto once = run_dos_line(first + "one", c.path());
        ASSERT_EQ(once.exit_code, 0) << once.output;
        const auto all = run_dos_line(wildcard + "all", c.path());
        EXPECT_EQ(all.exit_code, 0) << wildcard << "\n" << all.output;
        EXPECT_EQ(read_tree(c / "all"), read_tree(c / "one")) << wildcard << "\n" << all.output;
        std::filesystem::remove_all(c / "one");
        std::filesystem::remove_all(c / "all");
    }
}

// Another process that can write into C: swaps the folder on the way to the target (or the
// target itself) for a link leading out of the drive, over and over, while the tool runs a fixed
// number of times: the target is made and opened from the drive's root at the moment of use, so
// nothing ever lands outside.
TEST(interpreter_tool, a_target_swapped_for_a_link_leading_out_is_never_written_through) {
    temporary_folder c;
    const std::filesystem::path outside = c.path().string() + ".outside";
    std::filesystem::create_directories(outside);
    write_file(c / "GAME.ZIP", hand_made_zip({{"README.TXT", "read me\r\n"}}));
    std::filesystem::create_directories(c / "d");
    std::filesystem::create_directory_symlink(outside, c / "e");
    for (const char* line : {"3 -d -$ -e game.zip d\\out", "3 -d -$ -e game.zip d"}) {
        SCOPED_TRACE(line);
        test_support::entry_swapper swapping(c / "d", c / "e");
        int written = 0;
        for (int attempt = 0; attempt < 60; ++attempt) {
            if (run_dos_line(line, c.path()).output.find("1 file(s) extracted") !=
                std::string::npos)
                ++written;
        }
        EXPECT_EQ(read_tree(outside), tree{});
        // Some of the tries found the folder in its place and unpacked into it.
        EXPECT_GT(written, 0);
    }
    std::filesystem::remove_all(outside);
}

}  // namespace
}  // namespace archive::test_helpers
