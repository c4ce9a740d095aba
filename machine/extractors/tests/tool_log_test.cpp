// The tool itself records every run in the machine's extractions.log: the command line, what it
// reported and its exit code, whether it unpacked something, found nothing or was misused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace extractors::testing {

using namespace ::test_support;
namespace {

TEST(tool_log, every_run_is_recorded_in_the_machine_directory) {
    temporary_folder folder;
    const auto c_drive = folder / "c";
    std::filesystem::create_directories(c_drive);
    const auto log = std::filesystem::path(c_drive.string() + ".machine") / "extractions.log";
    struct run {
        std::string tool;
        std::vector<std::string> arguments;
        std::vector<std::string> recorded;  // in this order in the run's record
    };
    const std::vector<run> runs = {
        {"3",
         {"-d", "-$", "-e", "MISSING.ZIP", "OUT"},
         {"  3 -d -$ -e MISSING.ZIP OUT\n", "File not found", "0 file(s) extracted, 1 error(s)\n",
          "  exit code 1\n"}},
        {"4", {"x"}, {"  4 x\n", "Usage", "  exit code 2\n"}},
        {"3",
         {"-d", "-$", "-e", "My Missing.zip", "OUT"},
         {"  3 -d -$ -e \"My Missing.zip\" OUT\n", "File not found", "  exit code 1\n"}},
    };
    std::size_t seen = 0;
    for (const auto& each : runs) {
        SCOPED_TRACE(each.tool);
        const auto result = run_tool(each.tool, each.arguments, c_drive);
        ASSERT_TRUE(std::filesystem::exists(log)) << result.output;
        const std::string kept = read_file(log);
        std::size_t at = seen;
        for (const auto& text : each.recorded) {
            const std::size_t found = kept.find(text, at);
            ASSERT_NE(found, std::string::npos) << text << " in\n" << kept.substr(seen);
            at = found + text.size();
        }
        seen = kept.size();
    }
}

// Given host paths alone the tool needs no DOS machine: it sets none up (no session in the
// machine directory), yet records its run, making the machine directory when it is missing.
TEST(tool_log, a_run_on_host_paths_alone_is_recorded_without_setting_up_the_machine) {
    temporary_folder folder;
    const auto c_drive = folder / "c";
    std::filesystem::create_directories(c_drive);
    const auto machine = std::filesystem::path(c_drive.string() + ".machine");
    const std::string source = (folder / "NONE.RAR").string();
    const std::string target = (folder / "out").string();
    const auto result = run_tool("6", {"x", source, target}, c_drive);
    EXPECT_EQ(result.exit_code, 1) << result.output;
    const auto log = machine / "extractions.log";
    ASSERT_TRUE(std::filesystem::exists(log)) << result.output;
    const std::string kept = read_file(log);
    EXPECT_NE(kept.find("  6 x " + source + " " + target + "\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("  exit code 1\n"), std::string::npos) << kept;
    EXPECT_FALSE(std::filesystem::exists(machine / "sessions"));
}

}  // namespace
}  // namespace extractors::testing
