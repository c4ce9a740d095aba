// The High Sierra reader on images of the test writer: folders, files and dates, the same file
// system in raw dumps, and damaged or hostile images, which end in a message and never in a
// file written wrong.
#include "archive/cd/high_sierra.h"

#include <gtest/gtest.h>

#include "archive/archive_formats.h"
#include "archive/cd/tests/high_sierra_writer.h"
#include "archive/decoding/test_outputs.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/temporary_folder.h"

namespace archive::cd::testing {
namespace {

using archive::test_helpers::recording_report;

std::string patterned(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
    return text;
}

struct read_result {
    decoding::memory_output output;
    recording_report report;
};

void read_into(const std::string& image, bool raw, read_result& result) {
    const decoding::memory_input input(
        {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
    read_high_sierra(user_data(input, 0, raw), result.output, result.report);
}

std::vector<hs_entry> sample_disc() {
    std::vector<hs_entry> entries = {
        {"README.TXT", "Shareware disc of 1988.\r\n"},
        {"NOTES.", "a name of no type\r\n"},
        {"EMPTY.DAT", ""},
        {"GAMES/CHESS/CHESS.EXE", patterned(100'000)},
        {"GAMES/CHESS/OPENINGS/LIST.TXT", "e4 e5\r\n", false, {87, 12, 31, 23, 59, 58}},
        {"UTILS", "", true},
    };
    // Enough records for the root folder to take two sectors.
    for (int i = 0; i < 60; ++i)
        entries.push_back({"FILE" + std::to_string(100 + i) + ".BIN", "x"});
    return entries;
}

TEST(high_sierra, folders_files_and_dates_as_written) {
    const auto entries = sample_disc();
    const std::string image = high_sierra_image(entries).bytes;
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode == 0 ? "2,048-byte sectors" : "raw dump of mode " + std::to_string(mode));
        read_result result;
        read_into(mode == 0 ? image : raw_dump(image, mode), mode != 0, result);
        EXPECT_EQ(result.report.archive, std::vector<std::string>{});
        EXPECT_EQ(result.report.failed, std::vector<std::string>{});
        EXPECT_EQ(result.report.notes,
                  std::vector<std::string>{"High Sierra file system, volume SHAREWARE"});
        std::map<std::string, std::string> expected;
        for (const auto& entry : entries) {
            if (entry.folder) continue;
            std::string name = entry.path;
            if (name.ends_with('.')) name.pop_back();
            expected[name] = entry.contents;
        }
        EXPECT_EQ(result.output.files, expected);
        EXPECT_EQ(
            result.output.directories,
            (std::vector<std::string>{"GAMES", "GAMES/CHESS", "GAMES/CHESS/OPENINGS", "UTILS"}));
        // Record dates are local times, as DOS keeps them.
        EXPECT_EQ(
            result.output.times["GAMES/CHESS/OPENINGS/LIST.TXT"],
            archive::unix_time_of_dos((1987 - 1980) << 9 | 12 << 5 | 31, 23 << 11 | 59 << 5 | 29));
        EXPECT_EQ(
            result.output.times["README.TXT"],
            archive::unix_time_of_dos((1994 - 1980) << 9 | 5 << 5 | 17, 13 << 11 | 45 << 5 | 15));
    }
}

// Damage: each case changes the image, then says what the report must hold and what must not be
// written. The rest of the disc is still read.
TEST(high_sierra, damaged_and_hostile_images_end_in_a_message) {
    const std::vector<hs_entry> entries = {
        {"A.TXT", "first\r\n"},
        {"DIR/B.TXT", "second\r\n"},
        {"Z.TXT", patterned(5000)},
    };
    const hs_image whole = high_sierra_image(entries);
    const auto record_of = [&](const std::string& path) {
        for (const auto& [name, at] : whole.records)
            if (name == path) return at;
        ADD_FAILURE() << path;
        return std::size_t{0};
    };
    const auto put32 = [](std::string& image, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
    };
    const struct {
        const char* what;
        std::function<void(std::string&)> change;
        std::string words;        // in a failure of the archive or of a member
        const char* not_written;  // a member that must not come out
    } cases[] = {
        {"a folder leading back to the root",
         [&](std::string& image) { put32(image, record_of("DIR") + 2, 18); },
         "leads back into a folder before it", nullptr},
        {"a file past the image's end",
         [&](std::string& image) { put32(image, record_of("Z.TXT") + 2, 100000); },
         "Z.TXT: the image ends inside it", "Z.TXT"},
        {"a file longer than the image",
         [&](std::string& image) { put32(image, record_of("Z.TXT") + 10, 0x7FFFFFFF); },
         "Z.TXT: the image ends inside it", "Z.TXT"},
        {"a record too short for its name",
         [&](std::string& image) { image[record_of("DIR")] = 20; }, "damaged record", nullptr},
        {"a file of several extents",
         [&](std::string& image) { image[record_of("A.TXT") + 24] = '\x80'; },
         "A.TXT: not extracted: files of several extents", "A.TXT"},
        {"an interleaved file", [&](std::string& image) { image[record_of("A.TXT") + 26] = 1; },
         "A.TXT: not extracted: interleaved files", "A.TXT"},
        {"blocks of no size",
         [](std::string& image) { image[16 * 2048 + 136] = image[16 * 2048 + 137] = 0; },
         "High Sierra file system of 0-byte blocks", "A.TXT"},
        {"no primary descriptor", [](std::string& image) { image[16 * 2048 + 8] = 2; },
         "without its primary volume descriptor", "A.TXT"},
        {"the image cut inside the root folder",
         [](std::string& image) { image.resize(18 * 2048 + 100); },
         "the image ends inside the folder \\", "A.TXT"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::string image = whole.bytes;
        test.change(image);
        read_result result;
        read_into(image, false, result);
        std::string said;
        for (const auto& line : result.report.archive) said += line + "\n";
        for (const auto& line : result.report.failed) said += line + "\n";
        EXPECT_NE(said.find(test.words), std::string::npos) << said;
        if (test.not_written) {
            EXPECT_FALSE(result.output.files.count(test.not_written)) << said;
        }
        EXPECT_FALSE(result.output.overran_declared_size);
    }
}

// Through the CD-ROM image reader, as dosunpack opens a file: told from ISO 9660 by its
// descriptor, in an image and in a raw dump.
TEST(high_sierra, the_image_reader_hands_high_sierra_discs_to_it) {
    const std::string image = high_sierra_image({{"HELLO.TXT", "hello\r\n"}}).bytes;
    test_support::temporary_folder folder;
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"OLD.ISO", image}, {"OLD.BIN", raw_dump(image, 1)}}) {
        SCOPED_TRACE(name);
        test_support::write_file(folder / name, bytes);
        decoding::memory_output output;
        recording_report report;
        archive::cd::extract_cd_image({folder / name}, output, report);
        EXPECT_EQ(report.archive, std::vector<std::string>{});
        EXPECT_EQ(output.files, (std::map<std::string, std::string>{{"HELLO.TXT", "hello\r\n"}}));
        const std::vector<std::uint8_t> head(bytes.begin(), bytes.end());
        const bool raw = name.ends_with(".BIN");
        EXPECT_EQ(raw ? archive::cd::detect_raw_cd(head, head.size())
                      : archive::cd::detect_high_sierra(head, head.size()),
                  detection::archive);
        EXPECT_EQ(archive::cd::detect_iso(head, head.size()), detection::none);
    }
}

}  // namespace
}  // namespace archive::cd::testing
