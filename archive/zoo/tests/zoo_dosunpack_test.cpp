// dosunpack on the ZOO fixtures against unar (Debian's): the same files come out, but for the
// deleted entries, which unar writes and ZOO itself skips; and a stored path leading out of the
// target is refused, nothing written outside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string dosunpack = (test_support::build_directory() / "bin" / "dosunpack").string();

TEST(zoo_dosunpack, unpacks_what_unar_unpacks_but_the_deleted_entries) {
    if (!test_support::have_program("unar")) GTEST_SKIP() << "unar is missing";
    const struct {
        const char* archive;
        std::vector<std::string> deleted;  // what unar writes besides
    } rows[] = {
        {"zoo-lzw.zoo", {}},    {"zoo-lh5.zoo", {}},
        {"zoo-stored.zoo", {}}, {"zoo-comments.zoo", {"EMPTY.DAT", "bin/noise.bin"}},
        {"default.zoo", {}},    {"sample.zoo", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archive);
        test_support::temporary_folder folder{"zoo_dosunpack"};
        const fs::path archive = test_support::fixture_directory() / "zoo" / row.archive;
        const auto ours = test_support::run_program(
            dosunpack, {"-q", archive.string(), "-o", (folder / "ours").string()});
        EXPECT_EQ(ours.exit_code, 0) << ours.output;
        test_support::command_output("unar -q -D -o " +
                                     test_support::shell_quoted((folder / "unar").string()) + " " +
                                     test_support::shell_quoted(archive.string()));
        auto theirs = test_support::read_tree(folder / "unar");
        for (const auto& name : row.deleted) EXPECT_EQ(theirs.erase(name), 1u) << name;
        EXPECT_EQ(test_support::read_tree(folder / "ours" / row.archive), theirs);
    }
}

TEST(zoo_dosunpack, refuses_a_folder_leading_out_of_the_target) {
    test_support::temporary_folder folder{"zoo_dosunpack"};
    const fs::path archive = test_support::fixture_directory() / "zoo" / "store.zoo";
    const auto run = test_support::run_program(
        dosunpack, {archive.string(), "-o", (folder / "deep" / "out").string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("../license: name leading out of the target refused"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(test_support::read_tree(folder.path()), (std::map<std::string, std::string>{}));
}

}  // namespace
