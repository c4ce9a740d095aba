// The ISO 9660 reader on images made here by genisoimage: deep folders Rock Ridge moves, long
// Rock Ridge names continued in other sectors, long Joliet names, links; then damaged and
// hostile records, which end in a message and never in a file written wrong.
#include "archive/cd/iso9660.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "archive/decoding/test_outputs.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::cd::testing {
namespace {

namespace fs = std::filesystem;
using archive::test_helpers::recording_report;

struct read_result {
    decoding::memory_output output;
    recording_report report;
    std::string said() const {
        std::string text;
        for (const auto& line : report.archive) text += line + "\n";
        for (const auto& line : report.failed) text += line + "\n";
        return text;
    }
};

void read_into(const std::string& image, read_result& result) {
    const decoding::memory_input input(
        {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
    read_iso9660(user_data(input, 0, false), result.output, result.report);
}

class iso9660 : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::have_program("genisoimage"))
            GTEST_SKIP() << "genisoimage is missing (scripts/install_dependencies.sh)";
    }
    // The image genisoimage makes of `files` (path, contents; a path ending in '/' a folder,
    // "->" in contents a symbolic link) with `options`, every date 1996-05-17 12:34:56 UTC.
    std::string image_of(const std::vector<std::pair<std::string, std::string>>& files,
                         const std::string& options) {
        const fs::path tree = folder / "tree";
        fs::remove_all(tree);
        fs::create_directories(tree);
        for (const auto& [path, contents] : files) {
            if (path.ends_with('/')) {
                fs::create_directories(tree / path);
            } else if (contents.starts_with("->")) {
                fs::create_symlink(contents.substr(2), tree / path);
            } else {
                fs::create_directories((tree / path).parent_path());
                test_support::write_file(tree / path, contents);
            }
        }
        const std::string quoted = test_support::shell_quoted(tree.string());
        test_support::command_output("find " + quoted +
                                     " -exec touch -h -d '1996-05-17 12:34:56 UTC' {} + && "
                                     "genisoimage -quiet " +
                                     options + " -o " +
                                     test_support::shell_quoted((folder / "disc.iso").string()) +
                                     " " + quoted + " 2>&1");
        return test_support::read_file(folder / "disc.iso");
    }
    test_support::temporary_folder folder{"iso9660"};
};

constexpr std::int64_t written_at = 832336496;  // 1996-05-17 12:34:56 UTC

std::string deep_path(int levels) {
    std::string path;
    for (int level = 0; level < levels; ++level) path += std::string(1, 'a' + level % 26) + "/";
    return path;
}

TEST_F(iso9660, names_folders_and_dates_of_each_tree) {
    const std::string long_name = std::string(200, 'n') + " a long Rock Ridge name.txt";
    const std::string joliet_name =
        "Ünïcödé names, longer than sixty-four characters, kept whole.txt";
    const struct {
        const char* what;
        const char* options;
        std::vector<std::pair<std::string, std::string>> files;
        std::map<std::string, std::string> expected;
        std::vector<std::string> directories;
        std::string failed;
    } cases[] = {
        {"deep folders, moved by Rock Ridge",
         "-R",
         {{deep_path(12) + "deep.txt", "at the bottom\n"}, {"top.txt", "at the top\n"}},
         {{deep_path(12) + "deep.txt", "at the bottom\n"}, {"top.txt", "at the top\n"}},
         {},
         ""},
        {"a long Rock Ridge name, continued in another sector",
         "-R",
         {{long_name, "long\n"}, {"Mixed Case.txt", "case kept\n"}},
         {{long_name, "long\n"}, {"Mixed Case.txt", "case kept\n"}},
         {},
         ""},
        {"Joliet names alone, long ones too",
         "-J -joliet-long",
         {{joliet_name, "joliet\n"}, {"Sub folder/inner file.txt", "inner\n"}},
         {{joliet_name, "joliet\n"}, {"Sub folder/inner file.txt", "inner\n"}},
         {"Sub folder"},
         ""},
        {"Rock Ridge before Joliet, a link refused",
         "-R -J",
         {{"Target file.txt", "target\n"}, {"link", "->Target file.txt"}, {"empty/", ""}},
         {{"Target file.txt", "target\n"}},
         {"empty"},
         "link: symbolic link not created\n"},
        {"plain names, their versions cut off",
         "",
         {{"README.TXT", "plain\n"}, {"NOTYPE", "none\n"}, {"DIR/INNER.DAT", "in\n"}},
         {{"README.TXT", "plain\n"}, {"NOTYPE", "none\n"}, {"DIR/INNER.DAT", "in\n"}},
         {"DIR"},
         ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        read_result result;
        read_into(image_of(row.files, row.options), result);
        EXPECT_EQ(result.said(), row.failed);
        EXPECT_EQ(result.output.files, row.expected);
        if (!row.directories.empty()) {
            EXPECT_EQ(result.output.directories, row.directories);
        }
        for (const auto& directory : result.output.directories)
            EXPECT_EQ(directory.find("rr_moved"), std::string::npos);
        for (const auto& [name, contents] : row.expected)
            EXPECT_EQ(result.output.times[name], written_at) << name;
    }
}

// Where genisoimage put the record of `name` (the first one of that name: the primary tree's).
std::size_t record_of(const std::string& image, const std::string& name) {
    const auto at = image.find(static_cast<char>(name.size()) + name);
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? 0 : at - 32;
}

void put32(std::string& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

std::uint32_t get32(const std::string& image, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(image[at + i]);
    return value;
}

// Damage: each case changes a plain image, then says what the report must hold and what must
// (or must not) be written. The rest of the disc is still read.
TEST_F(iso9660, damaged_and_hostile_records_end_in_a_message) {
    const std::string whole = image_of(
        {{"A.TXT", "first\n"}, {"B.TXT", "second\n"}, {"DIR/C.TXT", "third\n"}, {"EDIR/", ""}}, "");
    const std::string deep = image_of({{deep_path(40) + "X.TXT", "x\n"}}, "-D");
    const std::string rock =
        image_of({{std::string(240, 'r'), "rock\n"}, {"z.txt", "zisofs\n"}}, "-R");
    const std::size_t root_extent = get32(whole, 16 * 2048 + 156 + 2);
    const struct {
        const char* what;
        const std::string& image;
        std::function<void(std::string&)> change;
        std::string words;                           // in a failure of the archive or of a member
        std::map<std::string, std::string> written;  // members that must be there as such
        const char* not_written;                     // a member that must not come out
    } cases[] = {
        {"a file of two extents, joined",
         whole,
         [&](std::string& image) {
             image[record_of(image, "A.TXT;1") + 25] = '\x80';
             image[record_of(image, "B.TXT;1") + 33] = 'A';
         },
         "",
         {{"A.TXT", "first\nsecond\n"}},
         nullptr},
        {"a file whose last extent is missing",
         whole,
         [&](std::string& image) { image[record_of(image, "A.TXT;1") + 25] = '\x80'; },
         "A.TXT: its last extent is missing",
         {{"B.TXT", "second\n"}},
         "A.TXT"},
        {"an interleaved file",
         whole,
         [&](std::string& image) { image[record_of(image, "A.TXT;1") + 26] = 1; },
         "A.TXT: not extracted: interleaved files",
         {{"B.TXT", "second\n"}},
         "A.TXT"},
        {"a folder leading back to the root",
         whole,
         [&](std::string& image) { put32(image, record_of(image, "DIR") + 2, root_extent); },
         "leads back into a folder before it",
         {{"A.TXT", "first\n"}},
         nullptr},
        {"one folder's records shared by two folders, read under each",
         whole,
         [&](std::string& image) {
             put32(image, record_of(image, "EDIR") + 2, get32(image, record_of(image, "DIR") + 2));
         },
         "",
         {{"DIR/C.TXT", "third\n"}, {"EDIR/C.TXT", "third\n"}},
         nullptr},
        {"a record too short for its name",
         whole,
         [&](std::string& image) { image[record_of(image, "DIR")] = 20; },
         "damaged record",
         {{"A.TXT", "first\n"}},
         "DIR/C.TXT"},
        {"a file past the image's end",
         whole,
         [&](std::string& image) { put32(image, record_of(image, "B.TXT;1") + 2, 100000); },
         "B.TXT: the image ends inside it",
         {{"A.TXT", "first\n"}},
         "B.TXT"},
        {"a file longer than the image",
         whole,
         [&](std::string& image) { put32(image, record_of(image, "B.TXT;1") + 10, 0x7FFFFFFF); },
         "B.TXT: the image ends inside it",
         {{"A.TXT", "first\n"}},
         "B.TXT"},
        {"the image cut inside the root folder",
         whole,
         [&](std::string& image) { image.resize(root_extent * 2048 + 100); },
         "the image ends inside the folder \\",
         {},
         "A.TXT"},
        {"blocks of no size",
         whole,
         [](std::string& image) { image[16 * 2048 + 128] = image[16 * 2048 + 129] = 0; },
         "ISO 9660 file system of 0-byte blocks",
         {},
         "A.TXT"},
        {"no primary descriptor",
         whole,
         [](std::string& image) { image[16 * 2048] = 3; },
         "without its primary volume descriptor",
         {},
         "A.TXT"},
        {"folders nested deeper than the walk follows",
         deep,
         [](std::string&) {},
         "nested deeper than 32 levels",
         {},
         nullptr},
        {"a continuation area leading back to itself",
         rock,
         [&](std::string& image) {
             const auto ce = image.find(std::string("CE\x1C\x01", 4));
             ASSERT_NE(ce, std::string::npos);
             const auto sector = static_cast<std::uint32_t>(ce / 2048);
             put32(image, ce + 4, sector);
             put32(image, ce + 12, static_cast<std::uint32_t>(ce % 2048));
         },
         "",
         {},
         nullptr},
        {"a file compressed by zisofs",
         rock,
         [&](std::string& image) {
             const auto tf = image.find("TF", record_of(image, "Z.TXT;1"));
             ASSERT_NE(tf, std::string::npos);
             image[tf] = 'Z';
         },
         "z.txt: not extracted: zisofs compression",
         {},
         "z.txt"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::string image = test.image;
        test.change(image);
        read_result result;
        read_into(image, result);
        const std::string said = result.said();
        if (test.words.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(test.words), std::string::npos) << said;
        for (const auto& [name, contents] : test.written)
            EXPECT_EQ(result.output.files[name], contents) << said;
        if (test.not_written) {
            EXPECT_FALSE(result.output.files.count(test.not_written)) << said;
        }
        EXPECT_FALSE(result.output.overran_declared_size);
    }
}

}  // namespace
}  // namespace archive::cd::testing
