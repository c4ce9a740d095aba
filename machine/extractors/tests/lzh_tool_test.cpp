// Tool "5" ("5 x S T") on the LZH archives made by real DOS tools, compared with lhasa; a
// damaged member is caught by its CRC and not left behind.
#include <gtest/gtest.h>

#include "machine/extractors/tests/tool_run.h"

namespace extractors::testing {
namespace {

std::vector<std::filesystem::path> lzh_fixtures() {
    std::vector<std::filesystem::path> archives;
    const auto root = fixture_directory() / "lzh";
    if (!std::filesystem::exists(root)) return archives;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto relative = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_regular_file() && !relative.starts_with("expected") &&
            entry.path().filename() != "README")
            archives.push_back(entry.path());
    }
    return archives;
}

TEST(lzh_tool, archives_of_dos_tools_match_lhasa) {
    const auto archives = lzh_fixtures();
    if (archives.empty()) GTEST_SKIP() << "no LZH fixtures under " << fixture_directory();
    if (!have_program("lhasa")) GTEST_SKIP() << "lhasa not installed";
    for (const auto& archive : archives) {
        temporary_folder c;
        const auto peer = run_program("lhasa", {"xqw=" + (c / "peer").string(), archive.string()});
        ASSERT_EQ(peer.exit_code, 0) << archive << peer.output;
        const auto ours = run_tool("5", {"x", archive.string(), "OUT"}, c.path());
        EXPECT_EQ(ours.exit_code, 0) << archive << "\n" << ours.output;
        EXPECT_NE(ours.output.find("Extracting: "), std::string::npos) << ours.output;
        EXPECT_EQ(read_tree(c / "OUT"), read_tree(c / "peer")) << archive;
    }
}

TEST(lzh_tool, damaged_and_foreign_files_are_reported) {
    const auto source = fixture_directory() / "lzh/lha213/lh5.lzh";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no fixture " << source;
    temporary_folder c;
    std::string damaged = read_file(source);
    damaged[damaged.size() - 8] ^= 0x55;  // inside the compressed data
    write_file(c / "DAMAGED.LZH", damaged);
    write_file(c / "NOISE.LZH", std::string(500, '\x7f'));
    write_file(c / "CUT.LZH", read_file(source).substr(0, 40));
    for (const std::string name : {"DAMAGED.LZH", "NOISE.LZH", "CUT.LZH"}) {
        const std::string target = name.substr(0, name.find('.'));
        const auto result = run_tool("5", {"x", name, "C:\\" + target}, c.path());
        EXPECT_EQ(result.exit_code, 1) << name << "\n" << result.output;
        EXPECT_NE(result.output.find("Error: "), std::string::npos) << name << result.output;
        if (std::filesystem::exists(c / target)) {
            for (const auto& [file, contents] : read_tree(c / target))
                EXPECT_TRUE(file.ends_with("/")) << name << ": " << file << " left behind";
        }
    }
}

}  // namespace
}  // namespace extractors::testing
