// The extractor "3" run as ZOKI runs it ("3 -d -$ -e S T") on the sample archives of the old
// methods: every member comes out equal to its original and the tool reports success.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/zip/legacy/tests/legacy_samples.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::zip::legacy {
namespace {

using archive::zip::legacy::testing::fixtures;

class zip_legacy_tool : public ::testing::TestWithParam<const char*> {};

TEST_P(zip_legacy_tool, extracts_every_member_like_the_original) {
    if (!std::filesystem::exists(fixtures / "zip")) GTEST_SKIP() << "no fixtures at " << fixtures;
    const test_support::temporary_folder c_drive;
    std::filesystem::copy_file(fixtures / "zip" / GetParam(), c_drive / "SAMPLE.ZIP");
    const auto result =
        test_support::run_tool("3", {"-d", "-$", "-e", "SAMPLE.ZIP", "OUT"}, c_drive.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;

    const auto originals = archive::zip::legacy::testing::originals_by_size<std::string>();
    int files = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(c_drive.path() / "OUT")) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = test_support::read_file(entry.path());
        ASSERT_EQ(originals.count(bytes.size()), 1u) << entry.path();
        EXPECT_EQ(bytes, originals.at(bytes.size())) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 3) << result.output;
}

INSTANTIATE_TEST_SUITE_P(samples, zip_legacy_tool,
                         ::testing::ValuesIn(archive::zip::legacy::testing::sample_archives));

}  // namespace
}  // namespace archive::zip::legacy
