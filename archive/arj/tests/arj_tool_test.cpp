// The extractor "4" run as ZOKI runs it ("4 x S T -v -jv -jr") on volume sets and damaged
// archives made by Debian's arj: the right tree, the files' archived times, the exit code,
// nothing left of a bad member.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive/arj/tests/arj_test_support.h"

namespace archive::arj {
namespace {

// Runs the tool "4" as ZOKI's line "4 x NAME OUT -v -jv -jr" does, with c_drive as drive C:.
test_support::program_result run_tool_4(const std::filesystem::path& c_drive,
                                        const std::string& name) {
    return test_support::run_tool("4", {"x", name, "OUT", "-v", "-jv", "-jr"}, c_drive);
}

class arj_tool : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!arj_available()) GTEST_SKIP() << "Debian's arj is not installed";
        write_tree(folder.path() / "source", sample_tree());
        std::filesystem::create_directories(c_drive());
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(c_drive().string() + ".machine", error);
    }
    std::filesystem::path c_drive() const { return folder.path() / "c"; }
    temporary_folder folder;
};

TEST_F(arj_tool, volume_set_through_zokis_line) {
    ASSERT_TRUE(run_arj(folder.path() / "source", "a -m1 -r -y -v40K ../c/SET.ARJ '*'"));
    const auto result = run_tool_4(c_drive(), "SET.ARJ");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("Processing volume"), std::string::npos) << result.output;
    EXPECT_EQ(file_tree(c_drive() / "OUT"), sample_tree());
}

TEST_F(arj_tool, damaged_member_fails_and_leaves_nothing) {
    ASSERT_TRUE(run_arj(folder.path() / "source", "a -m1 -r -y ../c/BAD.ARJ '*'"));
    auto bytes = read_file(c_drive() / "BAD.ARJ");
    bytes[bytes.size() / 2] ^= 0x5A;
    write_file(c_drive() / "BAD.ARJ", bytes);
    const auto result = run_tool_4(c_drive(), "BAD.ARJ");
    EXPECT_NE(result.exit_code, 0) << result.output;
    const auto sample = sample_tree();
    const auto tree = file_tree(c_drive() / "OUT");
    EXPECT_LT(tree.size(), sample.size()) << result.output;
    for (const auto& [name, content] : tree) {
        ASSERT_EQ(sample.count(name), 1u) << "unexpected file " << name;
        EXPECT_EQ(content, sample.at(name)) << name;
    }
}

TEST_F(arj_tool, members_keep_their_archived_times) {
    // An even second: DOS times count in two-second steps.
    ASSERT_EQ(std::system(("cd '" + (folder.path() / "source").string() +
                           "' && find . -type f -exec touch -d '1995-06-15 12:34:56' {} +")
                              .c_str()),
              0);
    ASSERT_TRUE(run_arj(folder.path() / "source", "a -m1 -r -y ../c/TIMES.ARJ '*'"));
    const auto result = run_tool_4(c_drive(), "TIMES.ARJ");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    for (const auto& [name, content] : sample_tree()) {
        struct stat source {
        }, extracted{};
        ASSERT_EQ(stat((folder.path() / "source" / name).c_str(), &source), 0) << name;
        ASSERT_EQ(stat((c_drive() / "OUT" / name).c_str(), &extracted), 0) << name;
        EXPECT_EQ(extracted.st_mtime, source.st_mtime) << name;
    }
}

}  // namespace
}  // namespace archive::arj
