// ZOKI's extractor lines run through the machine's real interpreter, which finds "3" in the
// tool directory: a plain extraction and one into the Virtual Disk work folder behind A:.
#include <gtest/gtest.h>

#include "machine/extractors/tests/zip_writer.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace extractors::testing {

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

}  // namespace
}  // namespace extractors::testing
