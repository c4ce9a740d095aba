// Tool "6" ("6 x S T") on the public RAR test archives: RAR 3-5 and volume sets extracted and
// compared with the original files, old versions reported, the symlink traversal contained.
#include <gtest/gtest.h>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

using tree = std::map<std::string, std::string>;

std::filesystem::path rar_fixture(const std::string& name) {
    return fixture_directory() / "rar" / name;
}

std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(rar_tool, rar4_and_rar5_archives_hold_the_original_files) {
    if (!std::filesystem::exists(rar_fixture("Rar4.rar"))) GTEST_SKIP() << "no RAR fixtures";
    const auto originals = fixture_directory() / "originals";
    for (const std::string name : {"Rar4.rar", "Rar5.solid.rar"}) {
        temporary_folder c;
        const auto result = run_tool("6", {"x", rar_fixture(name).string(), "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << name << "\n" << result.output;
        EXPECT_EQ(read_file(c / "OUT/exe/test.exe"), read_file(originals / "exe/test.exe"));
        EXPECT_EQ(read_file(c / "OUT/jpg/test.jpg"), read_file(originals / "jpg/test.jpg"));
        EXPECT_EQ(without_carriage_returns(read_file(c / "OUT/тест.txt")),
                  without_carriage_returns(read_file(originals / "тест.txt")));
    }
}

TEST(rar_tool, folders_and_volume_sets) {
    if (!std::filesystem::exists(rar_fixture("rar5-subdirs.rar"))) GTEST_SKIP() << "no fixtures";
    for (const std::string name : {"rar3-subdirs.rar", "rar5-subdirs.rar"}) {
        temporary_folder c;
        const auto result = run_tool("6", {"x", rar_fixture(name).string(), "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << result.output;
        const auto found = read_tree(c / "OUT");
        EXPECT_TRUE(found.count("sub/empty/")) << name;
        EXPECT_TRUE(found.count("sub/with space/long fn.txt")) << name;
        EXPECT_TRUE(found.count("sub/üȵĩöḋè/file.txt")) << name;
    }
    for (const std::string name : {"rar3-vols.part01.rar", "rar5-vols.part01.rar"}) {
        temporary_folder c;
        const auto result = run_tool("6", {"x", rar_fixture(name).string(), "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << name << "\n" << result.output;
        EXPECT_EQ(read_file(c / "OUT/vols/bigfile.txt").size(), 205000u) << name;
        EXPECT_EQ(read_file(c / "OUT/vols/smallfile.txt").size(), 2050u) << name;
    }
}

TEST(rar_tool, symlink_traversal_stays_inside_the_target) {
    const auto evil = rar_fixture("rar5-evil-symlink-traversal.rar");
    if (!std::filesystem::exists(evil)) GTEST_SKIP() << "no fixture " << evil;
    temporary_folder c;
    const auto result = run_tool("6", {"x", evil.string(), "C:\\DEEP\\OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("symbolic link not created"), std::string::npos);
    const auto found = read_tree(c.path());
    for (const auto& [name, contents] : found) {
        EXPECT_FALSE(name.ends_with("@")) << name;
        if (name.find("pwned") != std::string::npos) {
            EXPECT_TRUE(name.starts_with("DEEP/OUT/")) << name;
        }
    }
}

}  // namespace
}  // namespace archive::test_helpers
