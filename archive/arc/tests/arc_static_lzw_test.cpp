// The early crunched methods 5, 6 and 7, written by the test's own encoder: our reader, nomarch
// and unar must all give back the source, including once the string table is full. (nomarch
// reads 5 and 6 but not 7, which differs from 6 only in its hash; unar reads all three.)
#include <gtest/gtest.h>

#include <random>

#include "archive/arc/tests/arc_test_encoders.h"

namespace arc_tests {
namespace {

using archive::arc::static_lzw_hash;

bytes sample_text(std::size_t words, unsigned seed) {
    static const char* const vocabulary[] = {"hash",  "slot", "chain", "probe",
                                             "table", "code", "a"};
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < words; ++i) text += std::string(vocabulary[random() % 7]) + " ";
    return bytes(text.begin(), text.end());
}

TEST(arc_static_lzw, methods_5_6_7_match_the_source_and_nomarch) {
    std::mt19937 random(11);
    bytes noise(30000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    bytes runs = sample_text(200, 2);
    runs.insert(runs.end(), 500, 'z');
    runs.insert(runs.end(), 5, 0x90);
    const std::vector<std::pair<std::string, bytes>> sources = {
        {"TEXT", sample_text(3000, 1)},  // the table fills
        {"NOISE", noise},
        {"RUNS", runs},
        {"KWKWK", bytes(40, 'k')},  // codes used the moment they are made
        {"ONE", bytes{'x'}},
    };
    bytes archive;
    std::vector<std::string> names;
    for (std::uint8_t method : {5, 6, 7}) {
        for (const auto& [stem, content] : sources) {
            std::string name = stem + "." + std::to_string(method);
            bytes input = method == 5 ? content : rle90_pack(content);
            auto hash = method == 7 ? static_lzw_hash::multiplicative : static_lzw_hash::mid_square;
            bytes member = arc_member(method, name, static_lzw_encode(input, hash), content);
            archive.insert(archive.end(), member.begin(), member.end());
            names.push_back(name);
        }
    }
    bytes end = end_marker();
    archive.insert(archive.end(), end.begin(), end.end());

    auto result = extract_bytes(archive, false);
    EXPECT_TRUE(result.report.failed.empty()) << result.report.failed.front();
    for (std::uint8_t method : {5, 6, 7})
        for (const auto& [stem, content] : sources)
            EXPECT_EQ(result.output.files[stem + "." + std::to_string(method)], as_text(content))
                << stem << " method " << int(method);

    if (have_program("unar")) {
        temporary_folder folder;
        write_file(folder.path() / "T.ARC", archive);
        EXPECT_TRUE(run_in(folder.path(), "unar -q -D -o peer T.ARC"));
        for (const auto& name : names)
            EXPECT_EQ(as_text(read_file(folder.path() / "peer" / name)), result.output.files[name])
                << name;
    }
    if (!have_program("nomarch")) GTEST_SKIP() << "nomarch is not installed";
    temporary_folder folder;
    write_file(folder.path() / "T.ARC", archive);
    run_in(folder.path(), "nomarch -U T.ARC");  // exits 1: it reports method 7 as unknown
    for (const auto& name : names)
        if (name.back() != '7') {
            EXPECT_EQ(as_text(read_file(folder.path() / name)), result.output.files[name]) << name;
        }
}

bytes pack12(std::initializer_list<unsigned> codes) {
    bytes out;
    bool half = false;
    for (unsigned code : codes) {
        if (!half) {
            out.push_back(static_cast<std::uint8_t>(code >> 4));
            out.push_back(static_cast<std::uint8_t>((code & 0x0F) << 4));
        } else {
            out.back() |= static_cast<std::uint8_t>(code >> 8);
            out.push_back(static_cast<std::uint8_t>(code));
        }
        half = !half;
    }
    return out;
}

TEST(arc_static_lzw, codes_naming_empty_slots_are_refused) {
    using archive::arc::static_lzw_table;
    static_lzw_table fresh(static_lzw_hash::mid_square);
    unsigned a = static_cast<unsigned>(fresh.find(static_lzw_table::no_predecessor, 'a'));
    static_lzw_table after(static_lzw_hash::mid_square);
    unsigned lands = after.add(static_cast<std::uint16_t>(a), 'a');
    unsigned empty = 0;
    while (fresh.used(empty) || empty == lands) ++empty;

    struct damage {
        const char* what;
        bytes codes;
    };
    for (const auto& d : {damage{"first code names an empty slot", pack12({empty, a})},
                          damage{"new code where no entry lands", pack12({a, empty})}}) {
        SCOPED_TRACE(d.what);
        bytes content{'a', 'a', 'a'};
        bytes archive = arc_member(6, "BAD", d.codes, content);
        archive.insert(archive.end(), {0x1A, 0x00});
        auto result = extract_bytes(archive, false);
        ASSERT_EQ(result.report.failed.size(), 1u);
        EXPECT_NE(result.report.failed[0].find("LZW code out of range"), std::string::npos)
            << result.report.failed[0];
        EXPECT_TRUE(result.output.files.empty());
    }
}

}  // namespace
}  // namespace arc_tests
