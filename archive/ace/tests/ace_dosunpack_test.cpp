// dosunpack on ACE archives as a user runs it: a volume set found beside its first volume in
// any case, its listing and report carrying what the headers hold, and every fixture cut at
// each of its header boundaries (a cut may end with exit code 0 only when it falls between
// members: ACE has no end mark, so such a cut is a whole archive of fewer members).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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

std::uint32_t le16(const std::string& d, std::size_t at) {
    return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8;
}

TEST(ace_dosunpack, no_cut_at_a_header_loses_members_with_exit_code_0) {
    test_support::temporary_folder folder{"ace-cut"};
    std::size_t swept = 0;
    for (const char* name : {"license1.ace", "license2.ace"}) {
        SCOPED_TRACE(name);
        const std::string whole = read_file(fixture(name));
        // header := crc:2 size:2 body; a file header (type 1) has its packed size at 7.
        std::set<std::size_t> cuts;
        std::set<std::size_t> between_members;
        for (std::size_t at = 0; at + 4 <= whole.size();) {
            const std::size_t end = at + 4 + le16(whole, at + 2);
            if (at > 0) between_members.insert(at);
            for (std::size_t cut : {at, at + 1, (at + end) / 2, end - 1, end})
                if (cut > 0 && cut < whole.size()) cuts.insert(cut);
            std::size_t data = 0;
            if (end <= whole.size() && whole[at + 4] == 1)
                data = le16(whole, at + 7) | std::size_t{le16(whole, at + 9)} << 16;
            at = end + data;
        }
        ++swept;
        for (const std::size_t cut : cuts) {
            write_file(folder / "CUT.ACE", whole.substr(0, cut));
            fs::remove_all(folder / "out");
            const auto result =
                test_support::run_program(dosunpack, {"CUT.ACE", "-o", "out"}, folder.path());
            if (result.exit_code != 0 || between_members.count(cut)) continue;
            ADD_FAILURE() << name << " cut at " << cut << " of " << whole.size()
                          << ": exit code 0\n"
                          << result.output;
        }
    }
    EXPECT_EQ(swept, 2u);
}

}  // namespace
