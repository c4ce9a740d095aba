// The shared test helpers themselves: a temporary folder goes with everything in it, files and
// trees read back as written, a name found in any case, programs' exit codes and output, shell
// quoting that survives the shell, and a wait that ends when its state is reached.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "test_support/files.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"
#include "test_support/wait_until.h"

namespace fs = std::filesystem;
using namespace test_support;

TEST(test_support, a_temporary_folder_is_new_and_goes_with_its_contents) {
    fs::path kept;
    {
        const temporary_folder first("support_test");
        const temporary_folder second("support_test");
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(fs::is_directory(first.path()));
        EXPECT_EQ(first.path().filename().string().rfind("support_test.", 0), 0U);
        write_file(first / "deep/er/file", "x");
        fs::create_directories(first.path().string() + ".machine");
        kept = first.path();
    }
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(kept.string() + ".machine"));
}

TEST(test_support, files_and_trees_read_back_as_written) {
    const temporary_folder folder;
    const std::string binary("a\0b\r\n\xff", 6);
    write_file(folder / "sub/BIN.DAT", binary);
    EXPECT_EQ(read_file(folder / "sub/BIN.DAT"), binary);
    EXPECT_EQ(read_bytes(folder / "sub/BIN.DAT").size(), 6U);
    EXPECT_EQ(read_file(folder / "missing"), "");
    write_file(folder / "long.txt", std::string(100, 'a'));
    fs::create_symlink("sub/BIN.DAT", folder / "link");
    const auto tree = read_tree(folder.path());
    EXPECT_EQ(tree.size(), 4U);
    EXPECT_EQ(tree.at("sub/"), "");
    EXPECT_EQ(tree.at("sub/BIN.DAT"), binary);
    EXPECT_EQ(tree.at("link@"), "sub/BIN.DAT");
    // 100 bytes of 'a': CRC-32 0xAF707A64, as zlib's crc32 gives it.
    EXPECT_EQ(tree.at("long.txt"), "<100 bytes, CRC AF707A64>");
}

TEST(test_support, names_are_found_in_any_case) {
    const temporary_folder folder;
    write_file(folder / "Dir/Read.Me", "r");
    struct case_row {
        const char* wanted;
        const char* found;  // "" for none
    };
    for (const auto& row : {case_row{"dir/read.me", "Dir/Read.Me"},
                            {"DIR", "Dir"},
                            {"dir/readme", ""},
                            {"read.me", ""}}) {
        const auto found = find_in_any_case(folder.path(), row.wanted);
        EXPECT_EQ(found ? fs::relative(*found, folder.path()).generic_string() : "", row.found)
            << row.wanted;
    }
}

TEST(test_support, programs_give_their_exit_code_and_both_outputs) {
    const temporary_folder folder;
    struct case_row {
        std::vector<std::string> arguments;
        int exit_code;
        const char* output;
    };
    for (const auto& row : {case_row{{"-c", "echo out; echo err >&2; exit 3"}, 3, "out\nerr\n"},
                            {{"-c", "pwd"}, 0, ""},
                            {{"-c", "read line || echo empty input"}, 0, "empty input\n"},
                            {{"-c", "kill -9 $$"}, 128 + 9, ""}}) {
        const program_result result = run_program("sh", row.arguments, folder.path());
        EXPECT_EQ(result.exit_code, row.exit_code) << row.arguments[1];
        if (row.arguments[1] == "pwd") {
            EXPECT_EQ(fs::canonical(result.output.substr(0, result.output.size() - 1)),
                      fs::canonical(folder.path()));
        } else {
            EXPECT_EQ(result.output, row.output) << row.arguments[1];
        }
    }
    EXPECT_EQ(run_program("/no/such/program", {}).exit_code, 127);
    EXPECT_TRUE(have_program("sh"));
    EXPECT_FALSE(have_program("no-such-program-here"));
}

TEST(test_support, shell_quoting_keeps_every_character) {
    for (const std::string text : {"plain", "two words", "it's", "'", "$HOME `x` \"q\" \\ *"}) {
        EXPECT_EQ(command_output("printf %s " + shell_quoted(text)), text);
    }
}

TEST(test_support, a_wait_ends_when_its_state_is_reached_or_its_limit_passed) {
    int calls = 0;
    EXPECT_TRUE(wait_until([&] { return ++calls == 3; }, std::chrono::seconds(10),
                           std::chrono::milliseconds(1)));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(wait_until([] { return false; }, std::chrono::milliseconds(30),
                            std::chrono::milliseconds(5)));
}
