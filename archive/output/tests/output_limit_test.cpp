// The bound on a run's output: members pass through whole until their bytes in all would pass
// the limit; the member that would pass it fails, the run says it stopped, and nothing after
// it reaches the output.
#include "archive/output/output_limit.h"

#include <gtest/gtest.h>

#include "archive/decoding/test_outputs.h"
#include "archive/tests/recording_report.h"

namespace archive::output {
namespace {

using test_helpers::recording_report;

bool put(member_output& output, std::string_view name, std::size_t size) {
    const std::string contents(size, 'x');
    if (!output.open_member(name, size)) return false;
    // In two pieces, as a reader hands bytes on.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
    const bool written = output.write_member({bytes, size / 2}) &&
                         output.write_member({bytes + size / 2, size - size / 2});
    output.close_member(written);
    return written;
}

TEST(output_limit, the_default_is_1_gb_or_200_times_the_archive) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {0, 1ull << 30},
        {1 << 20, 1ull << 30},
        {(1ull << 30) / 200, 1ull << 30},
        {10ull << 20, 2000ull << 20},
        {UINT64_MAX / 100, UINT64_MAX},
    };
    for (const auto& [archive, limit] : cases) EXPECT_EQ(default_output_limit(archive), limit);
}

TEST(output_limit, sizes_are_said_in_the_largest_whole_unit) {
    const std::vector<std::pair<std::uint64_t, const char*>> cases = {
        {0, "0 bytes"},          {1000, "1000 bytes"},       {100 << 10, "100 KB"},
        {1536 << 10, "1536 KB"}, {2000ull << 20, "2000 MB"}, {1ull << 30, "1 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text);
}

TEST(output_limit, the_run_stops_at_the_member_that_would_pass_it) {
    decoding::memory_output files;
    archive::test_helpers::recording_report report;
    limited_output output(files, report, 100 << 10);
    EXPECT_TRUE(put(output, "A.BIN", 60 << 10));
    output.make_directory("DIR");
    EXPECT_TRUE(put(output, "EXACT.BIN", 40 << 10));  // up to the limit itself
    EXPECT_FALSE(output.reached());
    EXPECT_FALSE(put(output, "OVER.BIN", 1));
    EXPECT_TRUE(output.reached());
    EXPECT_FALSE(put(output, "EMPTY.BIN", 0));
    output.make_directory("LATER");
    EXPECT_FALSE(put(output, "LAST.BIN", 10));

    EXPECT_EQ(files.files.size(), 2u);
    EXPECT_TRUE(files.files.count("A.BIN") && files.files.count("EXACT.BIN"));
    EXPECT_EQ(files.directories, std::vector<std::string>{"DIR"});
    EXPECT_EQ(files.abandoned, std::vector<std::string>{"OVER.BIN"});
    ASSERT_EQ(report.failed.size(), 1u);
    EXPECT_EQ(report.failed[0], "OVER.BIN: not extracted: the run's output limit is reached");
    ASSERT_EQ(report.archive.size(), 1u);
    EXPECT_EQ(report.archive[0],
              "the run's output limit of 100 KB is reached (DOSMAXOUTPUT sets it): extraction "
              "stopped");
}

TEST(output_limit, a_limit_of_0_is_none) {
    decoding::memory_output files;
    archive::test_helpers::recording_report report;
    limited_output output(files, report, 0);
    EXPECT_TRUE(put(output, "A.BIN", 3 << 20));
    EXPECT_TRUE(put(output, "B.BIN", 3 << 20));
    EXPECT_FALSE(output.reached());
    EXPECT_EQ(files.files.size(), 2u);
    EXPECT_TRUE(report.failed.empty() && report.archive.empty());
}

}  // namespace
}  // namespace archive::output
