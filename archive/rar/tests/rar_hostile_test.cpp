// Tool "6" on hostile RAR archives (from libarchive's test suite: crafted PPMd and filter
// streams, huge or cut headers, encrypted solid sets): each one ends with a message naming
// what is wrong and exit code 1, never a crash, and nothing lands outside the target.
#include <gtest/gtest.h>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

struct hostile_case {
    std::string archive;
    std::string words;  // in the report
};

const std::vector<hostile_case> hostile_cases = {
    {"la_ppmd_use_after_free.rar", "cut short"},
    {"la_ppmd_use_after_free2.rar", "cut short"},
    {"la_overflow.rar", "not supported"},
    {"la_invalid1.rar", "cut short"},
    {"la_newsub_huge.rar", "cut short"},
    {"la_symlink_huge.rar", "cut short"},
    {"la_endarc_huge.rar", "damaged block header"},
    {"la_encryption_data.rar", "encrypted"},
    {"la_rar4_solid_encrypted.rar", "encrypted"},
};

TEST(rar_hostile, clear_message_exit_code_one_nothing_outside_the_target) {
    const auto folder = fixture_directory() / "rar";
    if (!std::filesystem::exists(folder / "la_invalid1.rar")) GTEST_SKIP() << "no RAR fixtures";
    for (const auto& test : hostile_cases) {
        SCOPED_TRACE(test.archive);
        temporary_folder c;
        const auto result = run_tool("6", {"x", (folder / test.archive).string(), "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_NE(result.output.find("Error: "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(test.words), std::string::npos) << result.output;
        for (const auto& [name, contents] : read_tree(c.path()))
            EXPECT_TRUE(name.starts_with("OUT/")) << name;
    }
}

}  // namespace
}  // namespace archive::test_helpers
