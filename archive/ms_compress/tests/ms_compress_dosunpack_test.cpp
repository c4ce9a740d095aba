// dosunpack on SZDD and KWAJ files: mscompress's SZDD against 7-Zip (the same member, its sizes
// as 7z -slt gives them), our writer's README.TX_ with its last letter restored and said so in
// the report, and a KWAJ file's stored name.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "archive/ms_compress/tests/ms_compress_writers.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string dosunpack = (test_support::build_directory() / "bin" / "dosunpack").string();

// What 7z -slt says of the one member: Path, Size and Packed Size.
std::map<std::string, std::string> seven_zip_facts(const fs::path& file) {
    std::map<std::string, std::string> facts;
    const std::string listing =
        test_support::command_output("7z l -slt " + test_support::shell_quoted(file.string()));
    const auto after = listing.find("----------");
    std::size_t at = after == std::string::npos ? listing.size() : after;
    while (at < listing.size()) {
        const auto end = listing.find('\n', at);
        const std::string line = listing.substr(at, end - at);
        if (const auto equals = line.find(" = "); equals != std::string::npos)
            facts[line.substr(0, equals)] = line.substr(equals + 3);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return facts;
}

TEST(ms_compress_dosunpack, szdd_unpacks_as_7z_unpacks_it_with_its_name_restored) {
    if (!test_support::have_program("7z")) GTEST_SKIP() << "7z is missing";
    test_support::temporary_folder folder{"ms_compress_dosunpack"};
    std::string text;
    for (int i = 0; text.size() < 5000; ++i) text += "line " + std::to_string(i % 77) + "\r\n";
    test_support::write_file(folder / "in" / "README.TX_",
                             archive::ms_compress::testing::szdd_file(text, 'T'));
    fs::copy(test_support::fixture_directory() / "szdd" / "WORDS.TXT_", folder / "in");
    const auto run = test_support::run_program(
        dosunpack, {"-q", (folder / "in").string(), "-o", (folder / "out").string(), "--report",
                    (folder / "report.jsonl").string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string report = test_support::read_file(folder / "report.jsonl");
    EXPECT_NE(report.find("README.TX_: the last letter of its name, T, taken from its header: "
                          "README.TXT"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"pronom\": \"fmt/462\""), std::string::npos) << report;
    for (const char* file : {"README.TX_", "WORDS.TXT_"}) {
        SCOPED_TRACE(file);
        const auto facts = seven_zip_facts(folder / "in" / file);
        const fs::path theirs = folder / "7z" / file;
        test_support::command_output(
            "7z x -y -o" + test_support::shell_quoted(theirs.string()) + " " +
            test_support::shell_quoted((folder / "in" / file).string()) + " >/dev/null 2>&1");
        // 7-Zip 16.02 unpacks nothing of our writer's README.TX_ (libmspack and msexpand read it
        // as we do): its content is checked against the text itself.
        if (std::string(file) == "README.TX_") {
            EXPECT_EQ(test_support::read_file(folder / "out" / file / "README.TXT"), text);
        } else {
            EXPECT_EQ(test_support::read_tree(folder / "out" / file),
                      test_support::read_tree(theirs));
        }
        // The member's name, its size, and its packed size (7z counts the 14-byte header in).
        EXPECT_NE(report.find("\"name\": \"" + facts.at("Path") + "\""), std::string::npos);
        EXPECT_NE(report.find("\"size\": " + facts.at("Size") + ","), std::string::npos);
        EXPECT_NE(report.find("\"packed_size\": " +
                              std::to_string(std::stoll(facts.at("Packed Size")) - 14) + ","),
                  std::string::npos);
    }
}

TEST(ms_compress_dosunpack, kwaj_members_take_their_stored_names) {
    test_support::temporary_folder folder{"ms_compress_dosunpack"};
    archive::ms_compress::testing::kwaj_fields fields;
    fields.name = "SETUP";
    fields.extension = "INF";
    fields.extra_text = "Disk 1";
    test_support::write_file(folder / "SETUP.IN_",
                             archive::ms_compress::testing::kwaj_file("[setup]\r\n", 4, fields));
    const auto run = test_support::run_program(
        dosunpack, {(folder / "SETUP.IN_").string(), "-o", (folder / "out").string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(test_support::read_tree(folder / "out"),
              (std::map<std::string, std::string>{{"SETUP.IN_/", ""},
                                                  {"SETUP.IN_/SETUP.INF", "[setup]\r\n"}}));
}

}  // namespace
