// The SZDD and KWAJ readers: names made from the file's, every method and header field of the
// tests' writers unpacked as libmspack (the peer, through tests/mspack_expand.cpp) unpacks them,
// the fixtures (mscompress's SZDD, libmspack's KWAJ header samples), and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/decoding/test_outputs.h"
#include "archive/ms_compress/ms_compress_reader.h"
#include "archive/ms_compress/tests/ms_compress_writers.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::ms_compress {
namespace {

namespace decoding = archive::decoding;
using archive::test_helpers::recording_report;
using namespace testing;

struct read_result {
    decoding::memory_output output;
    recording_report report;
};

std::unique_ptr<read_result> read(const std::string& bytes, const std::string& name, bool kwaj) {
    auto result = std::make_unique<read_result>();
    const decoding::memory_input file(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (kwaj) {
        read_kwaj(file, name, result->output, result->report);
    } else {
        read_szdd(file, name, result->output, result->report);
    }
    return result;
}

// Text, runs and bytes that do not pack: 6,000 bytes, so that matches reach across the whole
// 4 KB window and past its wrap.
std::string sample(std::size_t size = 6000) {
    std::string data;
    std::uint32_t state = 5;
    while (data.size() < size) {
        state = state * 1103515245 + 12345;
        switch (state >> 29) {
            case 0:
                data += std::string(1 + (state >> 8) % 40, ' ');
                break;
            case 1:
                data += static_cast<char>(state >> 16);
                break;
            default:
                data += "COMPRESS.EXE packed this line " + std::to_string(state % 97) + "\r\n";
        }
    }
    data.resize(size);
    return data;
}

TEST(ms_compress_names, the_last_letter_is_restored_where_it_was_taken) {
    const struct {
        const char* file;
        char letter;
        const char* member;
    } rows[] = {
        {"README.TX_", 'T', "README.TXT"},  {"readme.tx_", 'T', "readme.txt"},
        {"SETUP.EX$", 'E', "SETUP.EXE"},    {"LICENSE.TXT_", '\0', "LICENSE.TXT"},
        {"README.TX_", '\0', "README.TX_"}, {"renamed.bin", 'T', "renamed.bin"},
        {"NOEXT_", '\0', "NOEXT_"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(restored_name(row.file, row.letter), row.member) << row.file;
}

TEST(ms_compress, unpacks_what_our_writers_make_as_libmspack_does) {
    const std::string peer = (test_support::build_directory() / "tests" / "mspack_expand").string();
    if (!std::filesystem::exists(peer)) GTEST_SKIP() << "built without libmspack-dev";
    const std::string data = sample();
    const std::string big = sample(70000);  // three MSZIP blocks
    kwaj_fields named;
    named.size = static_cast<std::uint32_t>(data.size());
    named.name = "SETUP";
    named.extension = "INF";
    named.extra_text = "a line of text";
    named.unknown_fields = true;
    kwaj_fields sized;
    sized.size = static_cast<std::uint32_t>(big.size());
    // A match at the window's start: the blanks it holds before anything is written.
    const std::string blanks(
        "SZDD\x88\xF0\x27\x33"
        "A"
        "T\x04\0\0\0\x02"
        "\x00\xF0"
        "x",
        18);
    const struct {
        const char* what;
        std::string file;
        bool kwaj;
        std::string expected;
        const char* member;
    } rows[] = {
        {"SZDD, its letter stored", szdd_file(data, 'T'), false, data, "README.TXT"},
        {"SZDD, no letter", szdd_file(data, '\0'), false, data, "README.TX_"},
        {"SZDD, a match into the first blanks", blanks, false, "   x", "README.TXT"},
        {"QBasic's SZ", qbasic_file(data), false, data, "README.TX_"},
        {"KWAJ stored, every field", kwaj_file(data, 0, named), true, data, "SETUP.INF"},
        {"KWAJ XOR", kwaj_file(data, 1, {}), true, data, "README.TX_"},
        {"KWAJ LZSS", kwaj_file(data, 2, named), true, data, "SETUP.INF"},
        {"KWAJ LZ+Huffman, fixed codes", kwaj_file(data, 3, {}), true, data, "README.TX_"},
        {"KWAJ LZ+Huffman, lengths of kind 1", kwaj_file(data, 3, {}, 1), true, data, "README.TX_"},
        {"KWAJ LZ+Huffman, lengths of kind 2", kwaj_file(data, 3, {}, 2), true, data, "README.TX_"},
        {"KWAJ LZ+Huffman, lengths of kind 3", kwaj_file(data, 3, named, 3), true, data,
         "SETUP.INF"},
        {"KWAJ LZ+Huffman, codes of many lengths", kwaj_file(data, 3, {}, 4), true, data,
         "README.TX_"},
        {"KWAJ MSZIP", kwaj_file(big, 4, sized), true, big, "README.TX_"},
        {"KWAJ MSZIP, no size", kwaj_file(big, 4, {}), true, big, "README.TX_"},
    };
    test_support::temporary_folder folder{"ms_compress"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto ours = read(row.file, "README.TX_", row.kwaj);
        EXPECT_EQ(ours->report.failed, std::vector<std::string>{});
        EXPECT_EQ(ours->report.archive, std::vector<std::string>{});
        ASSERT_TRUE(ours->output.files.contains(row.member));
        EXPECT_EQ(ours->output.files.at(row.member), row.expected);
        test_support::write_file(folder / "in", row.file);
        const auto theirs = test_support::run_program(
            peer,
            {row.kwaj ? "kwaj" : "szdd", (folder / "in").string(), (folder / "out").string()});
        EXPECT_EQ(theirs.exit_code, 0) << theirs.output;
        EXPECT_EQ(test_support::read_file(folder / "out"), row.expected);
    }
}

TEST(ms_compress, reads_the_names_of_libmspacks_samples_and_refuses_its_bad_ones) {
    const std::filesystem::path kwaj = test_support::fixture_directory() / "kwaj";
    const std::string digits = "123456789";
    for (int name = 0; name <= 9; ++name) {
        for (int extension = 0; extension <= 4; ++extension) {
            const std::string file =
                "f" + std::to_string(name) + std::to_string(extension) + ".kwj";
            SCOPED_TRACE(file);
            const auto result = read(test_support::read_file(kwaj / file), file, true);
            if (name == 9 || extension == 4) {
                EXPECT_EQ(
                    result->report.archive,
                    std::vector<std::string>{"the KWAJ header's name or extension has no end"});
                continue;
            }
            std::string member = name == 0 ? "f" + std::to_string(name) + std::to_string(extension)
                                           : digits.substr(0, static_cast<std::size_t>(name));
            if (name == 0 && extension == 0) member = file;
            if (extension > 0)
                member += "." + digits.substr(0, static_cast<std::size_t>(extension));
            EXPECT_EQ(result->report.archive, std::vector<std::string>{});
            EXPECT_EQ(result->output.files.size(), 1u);
            EXPECT_TRUE(result->output.files.contains(member));
        }
    }
    for (const char* bad : {"cve-2018-14681.kwj", "blank.kwj", "empty.kwj"}) {
        SCOPED_TRACE(bad);
        const auto result = read(test_support::read_file(kwaj / bad), bad, true);
        EXPECT_EQ(result->report.archive.size(), 1u);
        EXPECT_TRUE(result->output.files.empty());
    }
}

TEST(ms_compress, reads_what_mscompress_wrote) {
    const auto file = test_support::fixture_directory() / "szdd" / "WORDS.TXT_";
    const auto result = read(test_support::read_file(file), "WORDS.TXT_", false);
    EXPECT_EQ(result->report.failed, std::vector<std::string>{});
    ASSERT_TRUE(result->output.files.contains("WORDS.TXT"));
    EXPECT_EQ(result->output.files.at("WORDS.TXT").size(), 60005u);
    EXPECT_EQ(result->output.files.at("WORDS.TXT").substr(0, 20), "entry window member ");
}

TEST(ms_compress, damaged_and_cut_files_fail) {
    const std::string data = sample(3000);
    kwaj_fields sized;
    sized.size = 3000;
    std::string bad_mark = kwaj_file(data, 4, {});
    bad_mark[16] = 'X';  // "CK" -> "XK"
    std::string bad_kind = kwaj_file(data, 3, {});
    bad_kind[14] = static_cast<char>(0x50);  // the first code's kind 5
    std::string far_data = kwaj_file(data, 0, {});
    far_data[10] = static_cast<char>(0xFF);
    far_data[11] = static_cast<char>(0x7F);
    const std::string mszip = kwaj_file(data, 4, {});
    const struct {
        const char* what;
        std::string file;
        bool kwaj;
        std::vector<std::string> failed, archive;
    } rows[] = {
        {"an unknown method",
         kwaj_file(data, 7, {}),
         true,
         {"README.TX_: unsupported method: method 7"},
         {}},
        {"MSZIP without its end block",
         mszip.substr(0, mszip.size() - 2),
         true,
         {"README.TX_: damaged: the data ends without its end block"},
         {}},
        {"MSZIP without its CK",
         bad_mark,
         true,
         {"README.TX_: damaged: a block without its CK"},
         {}},
        {"a code of an unknown kind",
         bad_kind,
         true,
         {"README.TX_: damaged: bad code lengths"},
         {}},
        {"data past the end",
         far_data,
         true,
         {},
         {"the KWAJ header puts its data past the end of the file"}},
        {"an SZDD header cut short",
         szdd_file(data, 'T').substr(0, 12),
         false,
         {},
         {"the SZDD header is cut short"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto result = read(row.file, "README.TX_", row.kwaj);
        EXPECT_EQ(result->report.failed, row.failed);
        EXPECT_EQ(result->report.archive, row.archive);
        EXPECT_TRUE(result->output.files.empty());
    }
    // Every cut of a file that declares its size fails: SZDD, and KWAJ with the size field.
    for (const auto& [what, file, kwaj] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"SZDD", szdd_file(data, 'T'), false},
             {"KWAJ LZSS", kwaj_file(data, 2, sized), true},
             {"KWAJ LZ+Huffman", kwaj_file(data, 3, sized), true},
             {"KWAJ MSZIP", kwaj_file(data, 4, {}), true}}) {
        SCOPED_TRACE(what);
        for (std::size_t cut = 1; cut < file.size(); ++cut) {
            const auto result = read(file.substr(0, cut), "README.TX_", kwaj);
            if (!result->output.files.empty()) ADD_FAILURE() << "cut at " << cut << " passed";
        }
    }
}

}  // namespace
}  // namespace archive::ms_compress
