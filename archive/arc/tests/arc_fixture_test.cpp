// Archives made by Debian's arc 5.21 from inputs that make it choose each of its methods:
// every member extracted by our reader must equal its source file and what nomarch extracts.
#include <gtest/gtest.h>

#include <random>

#include "archive/arc/arc_header.h"
#include "archive/arc/tests/arc_test_support.h"

namespace arc_tests {
namespace {

bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    bytes data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    return data;
}

// Few distinct values in no order: Huffman codes them well, strings do not repeat.
bytes skewed_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::geometric_distribution<int> pick(0.08);
    bytes data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(std::min(pick(random), 255));
    return data;
}

bytes word_text(std::size_t words, unsigned seed) {
    static const char* const vocabulary[] = {"disk",   "image",  "archive", "member", "crunch",
                                             "squash", "header", "folder",  "the",    "of"};
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        text += vocabulary[random() % 10];
        text += (i % 12 == 11) ? "\r\n" : " ";
    }
    return bytes(text.begin(), text.end());
}

bytes concatenated(std::initializer_list<bytes> parts) {
    bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct fixture_file {
    const char* name;
    bytes content;
    std::uint8_t method_by_arc;   // what `arc a` chooses
    std::uint8_t method_by_arcq;  // what `arc aq` (squash instead of crunch) chooses
};

std::vector<fixture_file> fixture_files() {
    bytes flags(300, 0x90);
    return {
        {"RANDOM.BIN", random_bytes(3000, 1), 2, 2},
        {"RUNS.TXT", bytes(20, 'a'), 3, 3},
        {"SKEWED.BIN", skewed_bytes(20000, 2), 4, 4},
        {"WORDS.TXT", word_text(20000, 3), 8, 9},
        // Flag bytes alone, after other bytes and in runs: the packing's own escape.
        {"FLAGS.BIN",
         concatenated(
             {bytes{0x90, 0x90, 'a', 0x90, 'b'}, flags, bytes(7, 'c'), bytes{0x90, 0x00, 0x90}}),
         8, 9},
        // Text, noise, text: the table fills and crunching starts over.
        {"MIXED.BIN",
         concatenated({word_text(15000, 4), random_bytes(40000, 5), word_text(15000, 6)}), 8, 9},
    };
}

std::uint8_t stored_method(const bytes& archive, const std::string& name) {
    std::size_t at = 0;
    while (at + 2 <= archive.size() && archive[at + 1] != 0) {
        auto header =
            archive::arc::parse_member_header(std::span<const std::uint8_t>(archive).subspan(at));
        if (!header) return 0;
        if (header->name == name) return header->method;
        at += 2 + archive::arc::header_rest_size(header->method) + header->compressed_size;
    }
    return 0;
}

class arc_made_archives : public ::testing::TestWithParam<bool> {};

TEST_P(arc_made_archives, every_member_matches_its_source_and_nomarch) {
    if (!have_program("arc")) GTEST_SKIP() << "Debian's arc is not installed";
    bool squash = GetParam();
    temporary_folder folder;
    auto files = fixture_files();
    std::string names;
    for (const auto& file : files) {
        write_file(folder.path() / file.name, file.content);
        names += std::string(" ") + file.name;
    }
    ASSERT_TRUE(
        run_in(folder.path(), std::string("arc ") + (squash ? "aq" : "a") + " T.ARC" + names));
    bytes archive = read_file(folder.path() / "T.ARC");

    for (const auto& file : files)
        EXPECT_EQ(stored_method(archive, file.name),
                  squash ? file.method_by_arcq : file.method_by_arc)
            << file.name << ": arc chose another method, so this input no longer covers it";

    auto result = extract_bytes(archive, false);
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    EXPECT_TRUE(result.report.archive.empty());
    for (const auto& file : files) {
        ASSERT_TRUE(result.output.files.count(file.name)) << file.name;
        EXPECT_EQ(result.output.files[file.name], as_text(file.content)) << file.name;
    }

    if (!have_program("nomarch")) GTEST_SKIP() << "nomarch is not installed";
    auto peer = folder.path() / "peer";
    std::filesystem::create_directory(peer);
    ASSERT_TRUE(run_in(peer, "nomarch -U ../T.ARC"));
    for (const auto& file : files)
        EXPECT_EQ(as_text(read_file(peer / file.name)), result.output.files[file.name])
            << file.name;
}

INSTANTIATE_TEST_SUITE_P(crunch_and_squash, arc_made_archives, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "squashed" : "crunched"; });

}  // namespace
}  // namespace arc_tests
