// dosunpack run as a user runs it, on small collections made here with Debian's zip, arj and
// mtools: a nested image, a mixed folder, a listing, bad archives and bombs; and the guard
// against an archive that holds itself, reached through the content key the run compares.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine/collection/collection_run.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

const std::string dosunpack = (test_support::build_directory() / "bin" / "dosunpack").string();

void shell(const fs::path& folder, const std::string& command) {
    test_support::command_output("cd " + test_support::shell_quoted(folder) + " && (" + command +
                                 ") >/dev/null 2>&1");
}

int count_lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class dosunpack_run : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"zip", "arj", "mkfs.fat", "mcopy"}) {
            if (!test_support::have_program(tool)) GTEST_SKIP() << tool << " is missing";
        }
        fs::create_directories(input);
    }
    test_support::program_result run(const std::vector<std::string>& arguments) {
        return test_support::run_program(dosunpack, arguments, folder.path());
    }
    test_support::temporary_folder folder{"dosunpack"};
    fs::path input = folder / "in";
    fs::path output = folder / "out";
};

// The lines of a text in sorted order; with several jobs the files end in any order.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A report's lines without the time each archive took, sorted.
std::vector<std::string> report_without_times(const std::string& report) {
    const std::regex seconds(R"("seconds": [0-9.]+)");
    return sorted_lines(std::regex_replace(report, seconds, "\"seconds\": -"));
}

}  // namespace

TEST_F(dosunpack_run, an_arj_on_a_floppy_image_inside_a_zip_unpacks_with_recursive) {
    write_file(folder / "readme.txt", "the innermost file\n");
    shell(folder.path(),
          "arj a -y game.arj readme.txt && mkfs.fat -C disk.img 1440 && "
          "mcopy -i disk.img game.arj ::GAME.ARJ && zip -q in/outer.zip disk.img");
    ASSERT_TRUE(fs::exists(input / "outer.zip"));
    const auto result = run({"--recursive", "in", "-o", "out", "--report", "report.jsonl"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const fs::path image = output / "outer.zip" / "disk.img";
    EXPECT_TRUE(fs::is_regular_file(image)) << result.output;
    const auto game =
        test_support::find_in_any_case(fs::path(image.string() + ".unpacked"), "game.arj");
    ASSERT_TRUE(game) << result.output;
    const auto readme =
        test_support::find_in_any_case(fs::path(game->string() + ".unpacked"), "readme.txt");
    ASSERT_TRUE(readme) << result.output;
    EXPECT_EQ(read_file(*readme), "the innermost file\n");
    // One line of the report for each of the three.
    const std::string report = read_file(folder / "report.jsonl");
    EXPECT_EQ(count_lines(report), 3) << report;
    for (const char* format : {"\"ZIP\"", "\"FAT image\"", "\"ARJ\""}) {
        EXPECT_NE(report.find(format), std::string::npos) << format << "\n" << report;
    }
    EXPECT_NE(report.find("\"source\": \"outer.zip/disk.img\""), std::string::npos) << report;
    EXPECT_NE(result.output.find("dosunpack: 3 unpacked, 0 failed, 0 skipped"), std::string::npos)
        << result.output;
    // Without --recursive the inner archives stay as they are.
    fs::remove_all(output);
    EXPECT_EQ(run({"in", "-o", "out"}).exit_code, 0);
    EXPECT_TRUE(fs::is_regular_file(image));
    EXPECT_FALSE(fs::exists(image.string() + ".unpacked"));
}

TEST_F(dosunpack_run, files_that_are_no_archive_are_skipped_and_named) {
    write_file(input / "notes.txt", "plain text\n");
    write_file(input / "empty.zip", "");  // the name alone makes nothing an archive
    write_file(folder / "a.txt", "packed\n");
    fs::create_directories(input / "sub");
    shell(folder.path(), "zip -q in/sub/data.bin a.txt");
    fs::create_symlink("/etc", input / "outside");
    const auto result = run({"in", "-o", "out", "--jobs", "3"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(read_file(output / "sub" / "data.bin" / "a.txt"), "packed\n") << result.output;
    EXPECT_NE(result.output.find("skipped: notes.txt (not an archive"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("skipped: empty.zip (not an archive"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("skipped: outside (a symbolic link"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("1 unpacked, 0 failed, 3 skipped"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find('\r'), std::string::npos) << "no progress line into a pipe";
    EXPECT_FALSE(fs::exists(output / "notes.txt"));
}

TEST_F(dosunpack_run, many_jobs_give_the_tree_report_and_lines_of_one_job) {
    // A mixed collection in nested folders, of files of different sizes (several jobs take the
    // largest first): ZIP, ARJ, a FAT image holding an ARJ, a damaged ZIP, plain text.
    std::string text;
    for (int line = 0; line < 3000; ++line) text += "row " + std::to_string(line * 7919) + "\n";
    write_file(folder / "big.txt", text);
    write_file(folder / "small.txt", "small\n");
    shell(folder.path(),
          "mkdir -p in/a/b in/c && zip -q in/a/one.zip big.txt small.txt && "
          "arj a -y in/a/b/two.arj small.txt && arj a -y inner.arj big.txt && "
          "mkfs.fat -C in/c/disk.img 1440 && mcopy -i in/c/disk.img inner.arj ::INNER.ARJ && "
          "zip -q in/c/three.zip small.txt && cp in/a/one.zip in/c/bad.zip");
    std::string bad = read_file(input / "c" / "bad.zip");
    bad[bad.size() / 3] = static_cast<char>(bad[bad.size() / 3] ^ 0x55);
    write_file(input / "c" / "bad.zip", bad);
    write_file(input / "notes.txt", "not an archive\n");

    std::map<std::string, std::string> first_tree;
    std::vector<std::string> first_report;
    std::vector<std::string> first_lines;
    int first_code = -1;
    for (const char* jobs : {"1", "4", "32"}) {
        fs::remove_all(output);
        const auto result =
            run({"--recursive", "--jobs", jobs, "in", "-o", "out", "--report", "report.jsonl"});
        const auto tree = test_support::read_tree(output);
        const auto report = report_without_times(read_file(folder / "report.jsonl"));
        const auto lines = sorted_lines(result.output);
        if (first_code == -1) {
            EXPECT_EQ(result.exit_code, 1) << result.output;
            EXPECT_NE(result.output.find("failed: c/bad.zip (ZIP)"), std::string::npos)
                << result.output;
            EXPECT_NE(result.output.find("5 unpacked, 1 failed, 1 skipped"), std::string::npos)
                << result.output;
            first_code = result.exit_code;
            first_tree = tree;
            first_report = report;
            first_lines = lines;
            continue;
        }
        EXPECT_EQ(result.exit_code, first_code) << jobs << " jobs\n" << result.output;
        EXPECT_EQ(tree, first_tree) << jobs << " jobs";
        EXPECT_EQ(report, first_report) << jobs << " jobs";
        EXPECT_EQ(lines, first_lines) << jobs << " jobs";
    }
}

TEST_F(dosunpack_run, a_damaged_archive_fails_the_run_and_bad_usage_is_refused) {
    std::string text;
    for (int line = 0; line < 400; ++line)
        text += "line " + std::to_string(line * 7919 % 1000) + "\n";
    write_file(folder / "a.txt", text);
    shell(folder.path(), "zip -q in/good.zip a.txt && cp in/good.zip in/bad.zip");
    std::string bad = read_file(input / "bad.zip");
    // Inside the member's compressed data: behind the 30-byte local header, its name and extra.
    const std::size_t data = 30 + static_cast<unsigned char>(bad[26]) +
                             static_cast<unsigned char>(bad[28]) +
                             256 * static_cast<unsigned char>(bad[29]);
    bad[data + 40] = static_cast<char>(bad[data + 40] ^ 0x55);
    write_file(input / "bad.zip", bad);
    const auto result = run({"in", "-o", "out", "--report", "r.jsonl"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("failed: bad.zip (ZIP)"), std::string::npos) << result.output;
    EXPECT_EQ(read_file(output / "good.zip" / "a.txt"), text);
    EXPECT_FALSE(fs::exists(output / "bad.zip" / "a.txt")) << "a damaged member is not written";
    EXPECT_NE(read_file(folder / "r.jsonl").find("\"outcome\": \"failed\""), std::string::npos);
    EXPECT_EQ(run({"in"}).exit_code, 2);
    EXPECT_EQ(run({"in", "-o", "out", "--depth", "none"}).exit_code, 2);
}

TEST_F(dosunpack_run, a_listing_writes_nothing_into_the_destination) {
    write_file(folder / "readme.txt", "inside\n");
    shell(folder.path(), "arj a -y in/pack.arj readme.txt && zip -q in/outer.zip in/pack.arj");
    for (const bool recursive : {false, true}) {
        std::vector<std::string> arguments = {"--list", "in", "-o", "out"};
        if (recursive) arguments.push_back("-r");
        const auto result = run(arguments);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        std::set<std::string> lines;
        std::istringstream stream(result.output);
        for (std::string line; std::getline(stream, line);) lines.insert(line);
        EXPECT_TRUE(lines.count("pack.arj: readme.txt")) << result.output;
        EXPECT_TRUE(lines.count("outer.zip: in/pack.arj")) << result.output;
        EXPECT_EQ(lines.count("outer.zip/in/pack.arj: readme.txt"), recursive ? 1u : 0u)
            << result.output;
        EXPECT_FALSE(fs::exists(output)) << "the listing wrote into the destination";
    }
}

TEST_F(dosunpack_run, a_size_bomb_is_stopped_at_the_limit) {
    shell(folder.path(), "head -c 40000000 /dev/zero > zeros.bin && zip -q in/bomb.zip zeros.bin");
    ASSERT_LT(fs::file_size(input / "bomb.zip"), 200000u);
    const auto result = run({"in", "-o", "out"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("size limit"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(output / "bomb.zip" / "zeros.bin"));
    // With a limit that holds it, it unpacks.
    fs::remove_all(output);
    EXPECT_EQ(run({"in", "-o", "out", "--max-total", "50M"}).exit_code, 0);
    EXPECT_EQ(fs::file_size(output / "bomb.zip" / "zeros.bin"), 40000000u);
}

TEST_F(dosunpack_run, an_archive_that_holds_itself_is_not_unpacked_again) {
    // Every archive looks the same to the guard: the ZIP inside the ZIP is then the same content
    // as the archive that holds it, as a ZIP that holds itself would be.
    write_file(folder / "a.txt", "x\n");
    shell(folder.path(), "zip -q inner.zip a.txt && zip -q in/outer.zip inner.zip");
    collection::run_options options;
    options.paths = {input};
    options.destination = output;
    options.recursive = true;
    options.same_archive = [](const fs::path&, const fs::path&) { return true; };
    std::ostringstream out;
    EXPECT_EQ(collection::run_collection(options, out), 1) << out.str();
    EXPECT_NE(out.str().find("it holds itself (the same content as outer.zip)"), std::string::npos)
        << out.str();
    EXPECT_TRUE(fs::is_regular_file(output / "outer.zip" / "inner.zip"));
    EXPECT_FALSE(fs::exists(output / "outer.zip" / "inner.zip.unpacked"));
    // Told apart by their real content, both unpack.
    options.same_archive = nullptr;
    fs::remove_all(output);
    std::ostringstream again;
    EXPECT_EQ(collection::run_collection(options, again), 0) << again.str();
    EXPECT_EQ(read_file(output / "outer.zip" / "inner.zip.unpacked" / "a.txt"), "x\n");
}

TEST(same_content, only_files_of_the_same_bytes_are_the_same) {
    test_support::temporary_folder folder;
    const std::string long_text(200000, 'z');
    std::string long_other = long_text;
    long_other[150000] = 'y';  // past the first piece read
    write_file(folder.path() / "long", long_text);
    write_file(folder.path() / "long.copy", long_text);
    write_file(folder.path() / "long.other", long_other);
    write_file(folder.path() / "short", "zz");
    write_file(folder.path() / "empty", "");
    write_file(folder.path() / "empty.copy", "");
    struct case_ {
        const char* a;
        const char* b;
        bool same;
    };
    for (const auto& [a, b, same] : std::vector<case_>{{"long", "long.copy", true},
                                                       {"long", "long", true},
                                                       {"empty", "empty.copy", true},
                                                       {"long", "long.other", false},
                                                       {"long", "short", false},
                                                       {"long", "missing", false},
                                                       {"missing", "missing", false}}) {
        EXPECT_EQ(collection::same_content(folder.path() / a, folder.path() / b), same)
            << a << " / " << b;
    }
}
