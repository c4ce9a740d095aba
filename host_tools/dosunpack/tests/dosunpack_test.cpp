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

#include "host_tools/dosunpack/collection_run.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

const std::string dosunpack_program =
    (test_support::build_directory() / "bin" / "dosunpack").string();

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
        return test_support::run_program(dosunpack_program, arguments, folder.path());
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
    EXPECT_NE(report.find("\"source\": \"in/outer.zip/disk.img\""), std::string::npos) << report;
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
    EXPECT_NE(result.output.find("skipped: in/notes.txt (not an archive"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("skipped: in/empty.zip (not an archive"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("skipped: in/outside (a symbolic link"), std::string::npos)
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
            EXPECT_NE(result.output.find("failed: in/c/bad.zip (ZIP)"), std::string::npos)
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
    EXPECT_NE(result.output.find("failed: in/bad.zip (ZIP)"), std::string::npos) << result.output;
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
        // Each line without its columns of sizes, method, CRC, time and attributes.
        const std::regex columns(R"(^(.*?): +(\S+ +){7})");
        std::set<std::string> lines;
        std::istringstream stream(result.output);
        for (std::string line; std::getline(stream, line);)
            lines.insert(std::regex_replace(line, columns, "$1: "));
        EXPECT_TRUE(lines.count("in/pack.arj: readme.txt")) << result.output;
        EXPECT_TRUE(lines.count("in/outer.zip: in/pack.arj")) << result.output;
        EXPECT_EQ(lines.count("in/outer.zip/in/pack.arj: readme.txt"), recursive ? 1u : 0u)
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
    dosunpack::run_options options;
    options.paths = {input};
    options.destination = output;
    options.recursive = true;
    options.same_archive = [](const fs::path&, const fs::path&) { return true; };
    std::ostringstream out;
    EXPECT_EQ(dosunpack::run_collection(options, out), 1) << out.str();
    EXPECT_NE(out.str().find("it holds itself (the same content as " +
                             (input / "outer.zip").string() + ")"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(fs::is_regular_file(output / "outer.zip" / "inner.zip"));
    EXPECT_FALSE(fs::exists(output / "outer.zip" / "inner.zip.unpacked"));
    // Told apart by their real content, both unpack.
    options.same_archive = nullptr;
    fs::remove_all(output);
    std::ostringstream again;
    EXPECT_EQ(dosunpack::run_collection(options, again), 0) << again.str();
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
        EXPECT_EQ(dosunpack::same_content(folder.path() / a, folder.path() / b), same)
            << a << " / " << b;
    }
}

namespace {

// A ZIP at `archive` (under folder, its folders made) holding who.txt, which names it.
void make_named_zip(const fs::path& folder, const std::string& archive) {
    fs::create_directories((folder / archive).parent_path());
    write_file(folder / "who.txt", archive);
    shell(folder, "zip -q -j " + test_support::shell_quoted(archive) + " who.txt");
    fs::remove(folder / "who.txt");
}

}  // namespace

TEST_F(dosunpack_run, archives_of_one_name_each_get_a_folder_of_their_own) {
    struct clash_case {
        std::vector<std::string> archives;  // each holds who.txt naming it
        std::vector<std::string> named;
        std::vector<std::string> found;              // files in DEST before the run
        std::map<std::string, std::string> folders;  // DEST folder -> the archive unpacked there
    };
    const std::vector<clash_case> cases = {
        {{"ca/x.zip", "cb/x.zip"},
         {"ca", "cb"},
         {},
         {{"x.zip", "ca/x.zip"}, {"x.zip.2", "cb/x.zip"}}},
        {{"ca/x.zip", "cb/x.zip", "cc/x.zip"},
         {"ca/x.zip", "cb/x.zip", "cc/x.zip"},
         {},
         {{"x.zip", "ca/x.zip"}, {"x.zip.2", "cb/x.zip"}, {"x.zip.3", "cc/x.zip"}}},
        // One archive's folder where another's lies on the way to it, in either order.
        {{"ca/a.zip", "cb/a.zip/in.zip"},
         {"ca", "cb"},
         {},
         {{"a.zip", "ca/a.zip"}, {"a.zip.2/in.zip", "cb/a.zip/in.zip"}}},
        {{"cb/a.zip/in.zip", "ca/a.zip"},
         {"cb", "ca"},
         {},
         {{"a.zip/in.zip", "cb/a.zip/in.zip"}, {"a.zip.2", "ca/a.zip"}}},
        // A file of that name in DEST, there before.
        {{"ca/y.zip", "ca/sub/z.zip"},
         {"ca"},
         {"y.zip", "sub"},
         {{"y.zip.2", "ca/y.zip"}, {"sub.2/z.zip", "ca/sub/z.zip"}}},
    };
    for (const auto& c : cases) {
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(c.named.front() + " ... with " + jobs + " jobs");
            for (const char* made : {"ca", "cb", "cc", "out"}) fs::remove_all(folder / made);
            for (const auto& archive : c.archives) make_named_zip(folder.path(), archive);
            std::map<std::string, std::string> expected;
            for (const auto& found : c.found) {
                write_file(output / found, "found before");
                expected[found] = "found before";
            }
            std::vector<std::string> arguments = c.named;
            for (const char* word : {"-o", "out", "--report", "r.jsonl", "--jobs"})
                arguments.push_back(word);
            arguments.push_back(jobs);
            const auto result = run(arguments);
            EXPECT_EQ(result.exit_code, 0) << result.output;
            const std::string report = read_file(folder / "r.jsonl");
            for (const auto& [target, archive] : c.folders) {
                expected[target + "/who.txt"] = archive;
                for (fs::path up = target; !up.empty(); up = up.parent_path())
                    expected[up.string() + "/"] = "";
                EXPECT_NE(
                    report.find("{\"source\": \"" + archive + "\", \"target\": \"" + target + "\""),
                    std::string::npos)
                    << report;
                if (fs::path(target).filename() != fs::path(archive).filename()) {
                    EXPECT_NE(result.output.find(archive + ": unpacked into "), std::string::npos)
                        << result.output;
                }
            }
            EXPECT_EQ(test_support::read_tree(output), expected) << result.output;
        }
    }
}

// The folder an archive inside an archive is unpacked into, NAME.unpacked, may be one of the
// outer archive's own members: then it takes NAME.unpacked.2 and what the outer archive holds
// there is kept.
TEST_F(dosunpack_run, a_nested_folder_the_outer_archive_holds_is_left_to_it) {
    struct nested_case {
        std::string outer_holds;  // beside inner.zip: a folder's file, or a file
        std::string nested_in;    // where inner.zip is unpacked
    };
    const std::vector<nested_case> cases = {
        {"inner.zip.unpacked/own.txt", "inner.zip.unpacked.2"},
        {"inner.zip.unpacked", "inner.zip.unpacked.2"},
        {"inner.zip.unpacked.2/own.txt", "inner.zip.unpacked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outer_holds);
        for (const char* made : {"in", "out", "pack"}) fs::remove_all(folder / made);
        write_file(folder / "pack" / "own.txt", "the inner archive's");
        shell(folder / "pack", "zip -q inner.zip own.txt");
        fs::remove(folder / "pack" / "own.txt");
        write_file(folder / "pack" / c.outer_holds, "the outer archive's");
        fs::create_directories(input);
        shell(folder / "pack", "zip -q -r ../in/outer.zip .");
        const auto result = run({"-r", "in", "-o", "out", "--report", "r.jsonl"});
        EXPECT_EQ(result.exit_code, 0) << result.output;
        const fs::path outer = output / "outer.zip";
        EXPECT_EQ(read_file(outer / c.outer_holds), "the outer archive's") << result.output;
        EXPECT_EQ(read_file(outer / c.nested_in / "own.txt"), "the inner archive's")
            << result.output;
        EXPECT_NE(read_file(folder / "r.jsonl")
                      .find("{\"source\": \"in/outer.zip/inner.zip\", \"target\": \"outer.zip/" +
                            c.nested_in + "\""),
                  std::string::npos)
            << read_file(folder / "r.jsonl");
    }
}

// A file found in DEST under a member's name (here one edited after an earlier run) is kept and
// the member written beside it, kept and the member skipped, or replaced, as --existing says;
// the report says which for each member.
TEST_F(dosunpack_run, existing_files_are_kept_or_replaced_as_told) {
    struct existing_case {
        std::vector<std::string> words;
        std::string kept;      // what a.txt holds after the run
        std::string beside;    // what a.2.txt holds; empty: none
        std::string reported;  // a pattern of a.txt's result in the report
        std::string summary;   // in the summary
    };
    const std::vector<existing_case> cases = {
        {{},
         "edited",
         "packed\n",
         R"("name": "a.txt"[^}]*"outcome": "written", "message": "written as a.2.txt: a file of that name was in the target before", "written_path": "a.2.txt", "why": "a file of that name was in the target before")",
         "; 1 under another name"},
        {{"--existing", "rename"},
         "edited",
         "packed\n",
         "written as a\\.2\\.txt",
         "; 1 under another name"},
        {{"--existing=skip"},
         "edited",
         "",
         R"("name": "a.txt"[^}]*"outcome": "skipped", "message": "not written: a file of that name is in the target")",
         "; 1 not written (files kept)"},
        {{"--existing", "replace"},
         "packed\n",
         "",
         R"("name": "a.txt"[^}]*"outcome": "written", "written_path": null)",
         "0 skipped; 2 members"},
    };
    write_file(folder / "a.txt", "packed\n");
    write_file(folder / "b.txt", "other\n");
    shell(folder.path(), "zip -q in/x.zip a.txt b.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "by default" : c.words.back());
        fs::remove_all(output);
        ASSERT_EQ(run({"in", "-o", "out"}).exit_code, 0);
        write_file(output / "x.zip" / "a.txt", "edited");
        fs::remove(output / "x.zip" / "b.txt");
        std::vector<std::string> arguments = {"in", "-o", "out", "--report", "r.jsonl"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        const auto result = run(arguments);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_EQ(read_file(output / "x.zip" / "a.txt"), c.kept);
        EXPECT_EQ(read_file(output / "x.zip" / "b.txt"), "other\n");
        EXPECT_EQ(fs::exists(output / "x.zip" / "a.2.txt"), !c.beside.empty());
        EXPECT_EQ(read_file(output / "x.zip" / "a.2.txt"), c.beside);
        EXPECT_TRUE(std::regex_search(read_file(folder / "r.jsonl"), std::regex(c.reported)))
            << read_file(folder / "r.jsonl");
        EXPECT_NE(result.output.find(c.summary), std::string::npos) << result.output;
    }
}

// The size limit counts only what stays on the disk: a large member that fails its CRC gives
// its bytes back, and the member after it still fits.
TEST_F(dosunpack_run, a_member_that_fails_spends_nothing_of_the_limit) {
    shell(folder.path(),
          "head -c 6000000 /dev/zero > bad.bin && head -c 2000000 /dev/zero > good.bin && "
          "zip -q -0 in/x.zip bad.bin good.bin");
    std::string archive = read_file(input / "x.zip");
    // Inside bad.bin's stored bytes: behind the 30-byte local header, its name and extra.
    const std::size_t data = 30 + static_cast<unsigned char>(archive[26]) +
                             static_cast<unsigned char>(archive[28]) +
                             256 * static_cast<unsigned char>(archive[29]);
    archive[data + 3000000] = 'x';
    write_file(input / "x.zip", archive);
    const auto result = run({"in", "-o", "out", "--max-total", "7M", "--report", "r.jsonl"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_FALSE(fs::exists(output / "x.zip" / "bad.bin"));
    EXPECT_EQ(fs::file_size(output / "x.zip" / "good.bin"), 2000000u) << result.output;
    EXPECT_NE(read_file(folder / "r.jsonl").find("\"bytes\": 2000000,"), std::string::npos)
        << read_file(folder / "r.jsonl");
    EXPECT_NE(result.output.find("members, 2,000,000 bytes"), std::string::npos) << result.output;
}

// What was named and gave nothing to unpack: a path that is not there or a file named that is
// none of the formats fails the run with the reason; DEST is made only when something is
// written into it.
TEST_F(dosunpack_run, a_path_named_that_gives_nothing_fails_and_makes_no_destination) {
    write_file(input / "notes.txt", "plain text\n");
    write_file(folder / "empty" / "EMPTY.ZIP",
               std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    write_file(folder / "a.txt", "packed\n");
    shell(folder.path(), "zip -q bad.zip a.txt");
    std::string bad = read_file(folder / "bad.zip");
    // In a.txt's data: behind the 30-byte local header, its name and extra.
    const std::size_t data = 30 + static_cast<unsigned char>(bad[26]) +
                             static_cast<unsigned char>(bad[28]) +
                             256 * static_cast<unsigned char>(bad[29]);
    bad[data + 2] = static_cast<char>(bad[data + 2] ^ 0x55);
    write_file(folder / "bad.zip", bad);
    struct nothing_case {
        std::string named;
        int exit_code;
        std::string line;
    };
    const std::vector<nothing_case> cases = {
        {"missing.zip", 1, "failed: missing.zip (No such file or directory)"},
        {"in/notes.txt", 1, "failed: in/notes.txt (not an archive or disk image)"},
        {"in", 0, "skipped: in/notes.txt (not an archive or disk image)"},
        {"empty", 1, "failed: empty/EMPTY.ZIP (ZIP): empty ZIP archive: it holds no members"},
        {"bad.zip", 1, "failed: bad.zip (ZIP)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const auto result = run({c.named, "-o", "out/deeper"});
        EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
        EXPECT_NE(result.output.find(c.line + "\n"), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(output)) << result.output;
    }
    // A destination that is a file is left as it is.
    shell(folder.path(), "zip -q in/good.zip a.txt");
    write_file(folder / "taken", "a file");
    const auto result = run({"in/good.zip", "-o", "taken"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("failed: in/good.zip (ZIP): cannot make the target folder"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(read_file(folder / "taken"), "a file");
}

// The report on the standard output, the listing's words, and a usage error in one line.
TEST_F(dosunpack_run, the_report_can_go_to_the_standard_output_and_lines_say_what_was_done) {
    write_file(folder / "a.txt", "packed\n");
    shell(folder.path(), "zip -q in/x.zip a.txt");
    const std::string quoted_program = test_support::shell_quoted(dosunpack_program);
    const std::string in_folder = "cd " + test_support::shell_quoted(folder.path()) + " && ";
    const std::string report = test_support::command_output(in_folder + quoted_program +
                                                            " in -o out --report - 2>/dev/null");
    EXPECT_EQ(count_lines(report), 1) << report;
    EXPECT_TRUE(report.starts_with("{\"source\": \"in/x.zip\", \"target\": \"x.zip\", ")) << report;
    EXPECT_FALSE(fs::exists(folder / "-"));
    const std::string errors = test_support::command_output(
        in_folder + quoted_program + " in -o again --report - 2>&1 >/dev/null");
    EXPECT_NE(errors.find("dosunpack: 1 unpacked, 0 failed"), std::string::npos) << errors;

    const auto listed = run({"--list", "in", "--report", "r.jsonl"});
    EXPECT_NE(listed.output.find("dosunpack: 1 listed, 0 failed, 0 skipped"), std::string::npos)
        << listed.output;
    EXPECT_NE(read_file(folder / "r.jsonl").find("\"outcome\": \"listed\""), std::string::npos)
        << read_file(folder / "r.jsonl");

    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"in"}, {"in", "-o", "out", "--frobnicate"}}) {
        const auto refused = run(words);
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_EQ(count_lines(refused.output), 1) << refused.output;
        EXPECT_TRUE(refused.output.starts_with("dosunpack: ")) << refused.output;
        EXPECT_NE(refused.output.find("--help"), std::string::npos) << refused.output;
    }
}
