// The bound on what one run of a tool writes in all, and DOSMAXOUTPUT, which sets it: a ZIP
// (tool "3") and a FAT disk (tool "2") of three 40 KB files each.
#include <gtest/gtest.h>

#include "archive/zip/tests/zip_writer.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

using tree = std::map<std::string, std::string>;

const std::string a(40 << 10, 'a'), b(40 << 10, 'b'), c(40 << 10, 'c');

struct limit_case {
    const char* setting;  // DOSMAXOUTPUT
    bool all_written;     // else A and B alone, C stopped
    const char* says;     // a line of the output, or nullptr
};

TEST(output_limit_tool, a_run_stops_at_its_output_limit) {
    temporary_folder drive;
    write_file(drive / "T.ZIP", hand_made_zip({{"A.TXT", a}, {"B.TXT", b}, {"C.TXT", c}}));
    std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"3", {"-d", "T.ZIP", "OUT"}}};
    if (have_program("mkfs.fat") && have_program("mcopy")) {
        const std::string image = (drive / "T.IMG").string();
        ASSERT_EQ(run_program("mkfs.fat", {"-C", image, "1440"}).exit_code, 0);
        for (const auto& [name, contents] : {std::pair{"A.TXT", a}, {"B.TXT", b}, {"C.TXT", c}}) {
            write_file(drive / name, contents);
            ASSERT_EQ(run_program("mcopy", {"-i", image, (drive / name).string(), "::/"}).exit_code,
                      0);
        }
        runs.push_back({"2", {"T.IMG", "OUT", "/e"}});
    }
    const std::vector<limit_case> cases = {
        {"100K", false,
         "Error: the run's output limit of 100 KB is reached (DOSMAXOUTPUT sets it): extraction "
         "stopped"},
        {"0", true, nullptr},
        {"lots", true, "DOSMAXOUTPUT=lots is no size"},
        {"", true, nullptr},  // unset: 1 GB
    };
    for (const auto& [tool, words] : runs) {
        for (const auto& [setting, all_written, says] : cases) {
            SCOPED_TRACE(std::string("tool ") + tool + ", DOSMAXOUTPUT=" + setting);
            std::filesystem::remove_all(drive / "OUT");
            const auto result = run_tool(tool, words, drive.path(), {{"DOSMAXOUTPUT", setting}});
            EXPECT_EQ(result.exit_code, all_written ? 0 : 1) << result.output;
            if (says) {
                EXPECT_NE(result.output.find(says), std::string::npos) << result.output;
            }
            tree expected = {{"A.TXT", file_digest(a)}, {"B.TXT", file_digest(b)}};
            if (all_written) {
                expected["C.TXT"] = file_digest(c);
            } else {
                EXPECT_NE(result.output.find("Error: C.TXT - not extracted: the run's output limit "
                                             "is reached"),
                          std::string::npos)
                    << result.output;
            }
            EXPECT_EQ(read_tree(drive / "OUT"), expected) << result.output;
        }
    }
}

}  // namespace
}  // namespace archive::test_helpers
