// The CP/M files through dosunpack: an LBR library whose members are squeezed and crunched files
// is unpacked, and with --recursive its members are unpacked in turn, told by their content.
#include <gtest/gtest.h>

#include "archive/cpm/tests/lbr_writer.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::cpm {
namespace {

using namespace ::test_support;

const std::string dosunpack = (build_directory() / "bin" / "dosunpack").string();

TEST(cpm_dosunpack, library_members_squeezed_or_crunched_are_unpacked_in_turn) {
    temporary_folder folder;
    const auto cpm = fixture_directory() / "cpm";
    write_file(folder / "in" / "LIB.LBR",
               testing::lbr_of({{"LICENSE.SQ", read_file(cpm / "license.sq")},
                                {"CRUNCH.CZM", read_file(cpm / "CRUNCH.CZM")},
                                {"NOTE.TXT", "plain\r\n"}}));
    const auto result = run_program(dosunpack, {"-r", "in", "-o", "out"}, folder.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const auto lib = folder / "out" / "LIB.LBR";
    EXPECT_EQ(read_file(lib / "NOTE.TXT"), "plain\r\n");
    // Written as stored, then unpacked beside themselves.
    EXPECT_EQ(read_file(lib / "LICENSE.SQ"), read_file(cpm / "license.sq"));
    EXPECT_EQ(read_file(lib / "LICENSE.SQ.unpacked" / "license"),
              read_file(fixture_directory() / "LICENSE.unarc-rs.txt"));
    EXPECT_TRUE(std::filesystem::exists(lib / "CRUNCH.CZM.unpacked" / "CRUNCH.COM"));
    // Listed with what the headers hold, and the report with the CRC of the bytes read beside
    // the library's own: CCITT's CRC-16 of "plain\r\n" is 9ECE.
    const auto listed =
        run_program(dosunpack, {"--list", "in/LIB.LBR", "--report", "report.jsonl"}, folder.path());
    EXPECT_NE(listed.output.find("Stored"), std::string::npos) << listed.output;
    const std::string report = read_file(folder / "report.jsonl");
    EXPECT_NE(report.find("\"crc_stored\": \"00009ECE\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"crc_computed\": \"00009ECE\""), std::string::npos) << report;
    const auto crunched =
        run_program(dosunpack, {"--list", (cpm / "CRUNCH.CZM").string()}, folder.path());
    EXPECT_NE(crunched.output.find("LZW 2.0"), std::string::npos) << crunched.output;
}

}  // namespace
}  // namespace archive::cpm
