// The archives UC2 itself wrote (unarc-rs's samples, one per compression level): each holds one
// member, that repository's LICENSE, which must come out byte for byte with its stored check.
#include <gtest/gtest.h>

#include "archive/tests/recording_report.h"
#include "archive/uc2/tests/uc2_test_output.h"
#include "archive/uc2/uc2_reader.h"
#include "test_support/files.h"

namespace uc2_tests {
namespace {

const std::filesystem::path fixtures = ZOKI_FIXTURE_DIRECTORY;

struct fixture_case {
    const char* file;
    const char* method;
};

class uc2_fixture : public testing::TestWithParam<fixture_case> {};

TEST_P(uc2_fixture, unpacks_the_license_with_its_header) {
    const auto archive = test_support::read_bytes(fixtures / "uc2" / GetParam().file);
    ASSERT_EQ(archive::uc2::detect_uc2(archive, archive.size()), extractors::detection::archive);
    const extractors::decoding::memory_input input(archive);
    header_output output;
    extractors::testing::recording_report report;
    archive::uc2::extract_uc2_from(input, {}, output, report);

    EXPECT_TRUE(report.archive.empty()) << report.archive.front();
    EXPECT_TRUE(report.failed.empty()) << report.failed.front();
    ASSERT_EQ(output.members.files.size(), 1u);
    EXPECT_EQ(output.members.files["LICENSE"],
              test_support::read_file(fixtures / "LICENSE.unarc-rs.txt"));
    ASSERT_EQ(output.headers.size(), 1u);
    const told_header& header = output.headers[0];
    EXPECT_EQ(header.name, "LICENSE");
    EXPECT_EQ(header.size, 11357u);
    EXPECT_LT(header.packed_size, 4000u);
    EXPECT_EQ(header.method, GetParam().method);
    EXPECT_TRUE(header.crc.has_value());
    EXPECT_TRUE(header.dos_date_time.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    levels, uc2_fixture,
    testing::Values(fixture_case{"fast.uc2", "method 2"}, fixture_case{"normal.uc2", "method 3"},
                    fixture_case{"tight.uc2", "method 4"}, fixture_case{"stight.uc2", "method 5"}),
    [](const auto& info) {
        return std::string(info.param.file).substr(0, 5) == "stigh"
                   ? std::string("super_tight")
                   : std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
    });

}  // namespace
}  // namespace uc2_tests
