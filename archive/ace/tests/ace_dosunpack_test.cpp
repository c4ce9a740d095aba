// dosunpack on an ACE volume set as a user runs it: the later volumes found beside the first
// in any case, its listing and report carrying what the headers hold. (The cuts of the ACE
// fixtures are in the cut sweep, machine/extractors/tests/cut_sweep_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

const std::string dosunpack = (test_support::build_directory() / "bin" / "dosunpack").string();

fs::path fixture(const std::string& name) {
    return test_support::fixture_directory() / "ace" / name;
}

TEST(ace_dosunpack, a_volume_set_lists_and_unpacks_with_its_headers) {
    test_support::temporary_folder folder{"ace"};
    fs::create_directories(folder / "in");
    fs::copy_file(fixture("unarc.ace"), folder / "in" / "UNARC.ACE");
    fs::copy_file(fixture("unarc.c00"), folder / "in" / "unarc.c00");
    fs::copy_file(fixture("unarc.c01"), folder / "in" / "Unarc.C01");
    const auto listed = test_support::run_program(dosunpack, {"--list", "in"}, folder.path());
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_NE(listed.output.find("4007168    1486676 LZ77 normal 0CDA6776 2025-12-26 03:46:18 "
                                 "-----A UNARC"),
              std::string::npos)
        << listed.output;
    const auto unpacked = test_support::run_program(
        dosunpack, {"in", "-o", "out", "--report", "report.json"}, folder.path());
    EXPECT_EQ(unpacked.exit_code, 0) << unpacked.output;
    EXPECT_EQ(fs::file_size(folder / "out" / "UNARC.ACE" / "UNARC"), 4007168u);
    const std::string report = read_file(folder / "report.json");
    EXPECT_NE(report.find("\"format\": \"ACE\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"method\": \"LZ77 normal\", \"crc_stored\": \"0CDA6776\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"format\": \"later volume\""), std::string::npos) << report;
}

}  // namespace
