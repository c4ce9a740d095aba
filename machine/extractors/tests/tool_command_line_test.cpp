// The eight command lines ZOKI builds, and lines that make no sense.
#include "machine/extractors/tool_command_line.h"

#include <gtest/gtest.h>

namespace extractors {

using namespace archive;
namespace {

struct line_case {
    std::string tool;
    std::vector<std::string> words;
    std::string source, target;
    bool keep_folders, follow_volumes, continue_past_damage;
};

TEST(command_line, the_eight_extractor_lines) {
    const std::vector<line_case> cases = {
        {"1", {"A.DDI", "C:\\OUT", "/e"}, "A.DDI", "C:\\OUT", true, false, false},
        {"2", {"A.IMG", "OUT", "/e"}, "A.IMG", "OUT", true, false, false},
        {"3", {"-d", "-$", "-e", "A.ZIP", "OUT"}, "A.ZIP", "OUT", true, false, false},
        {"3", {"A.ZIP", "OUT"}, "A.ZIP", "OUT", false, false, false},
        {"3", {"-d", "My Zip File.zip", "OUT"}, "My Zip File.zip", "OUT", true, false, false},
        {"3", {"-d", "Z*.ZIP", "OUT"}, "Z*.ZIP", "OUT", true, false, false},
        {"4", {"x", "A.ARJ", "OUT", "-v", "-jv", "-jr"}, "A.ARJ", "OUT", true, true, true},
        {"5", {"x", "A.LZH", "OUT"}, "A.LZH", "OUT", true, false, false},
        {"5", {"e", "A.LZH", "OUT"}, "A.LZH", "OUT", false, false, false},
        {"6", {"x", "A.RAR", "OUT"}, "A.RAR", "OUT", true, false, false},
        {"7", {"x", "/i", "A.PAK", "OUT"}, "A.PAK", "OUT", true, false, false},
        {"8", {"A.ARC", "OUT"}, "A.ARC", "OUT", true, false, false},
        {"8", {"X.ARC"}, "X.ARC", ".", true, false, false},
        {"2", {"/tmp/a.img", "/tmp/out", "/e"}, "/tmp/a.img", "/tmp/out", true, false, false},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto format = archive::format_of_tool(c.tool);
        ASSERT_TRUE(format) << c.tool;
        const auto parsed = parse_tool_line(*format, c.words, problem);
        ASSERT_TRUE(parsed) << c.tool << ": " << problem;
        EXPECT_EQ(parsed->source, c.source) << c.tool;
        EXPECT_EQ(parsed->target, c.target) << c.tool;
        EXPECT_EQ(parsed->keep_folders, c.keep_folders) << c.tool;
        EXPECT_EQ(parsed->follow_volumes, c.follow_volumes) << c.tool;
        EXPECT_EQ(parsed->continue_past_damage, c.continue_past_damage) << c.tool;
    }
}

TEST(command_line, tool_names_and_bad_lines) {
    ASSERT_TRUE(archive::format_of_tool("3"));
    EXPECT_EQ(archive::format_of_tool("3")->name, "ZIP");
    ASSERT_TRUE(archive::format_of_tool("8.EXE"));
    EXPECT_EQ(archive::format_of_tool("8.EXE")->name, "ARC");
    EXPECT_EQ(archive::format_of_tool("2")->extensions[0], "IMG");
    EXPECT_FALSE(archive::format_of_tool("9"));
    EXPECT_FALSE(archive::format_of_tool("extractor"));
    std::string problem;
    EXPECT_FALSE(parse_tool_line(*archive::format_of_tool("3"), {"-d"}, problem));
    EXPECT_FALSE(parse_tool_line(*archive::format_of_tool("4"), {"q", "A.ARJ"}, problem));
    EXPECT_FALSE(parse_tool_line(*archive::format_of_tool("2"), {"A", "B", "C"}, problem));
}

}  // namespace
}  // namespace extractors
