// Cabinets through dosunpack: found by their content, listed and reported with their headers,
// and hostile names kept inside the target.
#include <gtest/gtest.h>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::cab {
namespace {

using namespace ::test_support;

const std::string dosunpack = (build_directory() / "bin" / "dosunpack").string();

TEST(cab_dosunpack, lists_and_reports_a_cabinet_by_its_content) {
    temporary_folder folder;
    // Named as no cabinet is: the content decides.
    std::filesystem::copy_file(fixture_directory() / "cab" / "mszip_lzx_qtm.cab",
                               folder / "THREE.DAT");
    const auto listed =
        run_program(dosunpack, {"--list", "THREE.DAT", "--report", "report.jsonl"}, folder.path());
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_NE(
        listed.output.find("187          - LZX:18   -        1997-03-12 11:13:52 -----A lzx.txt"),
        std::string::npos)
        << listed.output;
    const std::string report = read_file(folder / "report.jsonl");
    for (const char* field : {"\"format\": \"CAB\"", "\"pronom\": \"x-fmt/414\"",
                              "\"method\": \"Quantum:18\"", "\"dos_date\": 8812"})
        EXPECT_NE(report.find(field), std::string::npos) << field << "\n" << report;
}

// cabextract's cabinet of names that try to leave the target (../, /, and overlong UTF-8
// encodings of '/'): whatever is written lies under the cabinet's folder of the target.
TEST(cab_dosunpack, names_leading_out_of_the_target_stay_inside_it) {
    temporary_folder folder;
    std::filesystem::create_directories(folder / "in");
    std::filesystem::copy_file(fixture_directory() / "cab" / "dirwalk-vulns.cab",
                               folder / "in" / "V.CAB");
    const auto result = run_program(dosunpack, {"in", "-o", "out"}, folder.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    std::size_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file()) continue;
        const std::string path = std::filesystem::relative(entry.path(), folder.path()).string();
        if (path == "in/V.CAB") continue;
        EXPECT_TRUE(path.starts_with("out/V.CAB/")) << path;
        ++written;
    }
    EXPECT_GT(written, 0u);
}

}  // namespace
}  // namespace archive::cab
