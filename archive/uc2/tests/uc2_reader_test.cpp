// Archives written here, one case of the format each (matches, folders, versions, masters, the
// built-in dictionary, long names, delta coding), damaged ones, and every cut of them.
#include "archive/uc2/uc2_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "archive/tests/recording_report.h"
#include "archive/uc2/tests/uc2_test_output.h"
#include "archive/uc2/tests/uc2_test_writer.h"
#include "archive/uc2/uc2_decoder.h"
#include "test_support/files.h"

namespace uc2_tests {
namespace {

bytes text(const std::string& value) {
    return bytes(value.begin(), value.end());
}

struct unpacked {
    header_output output;
    archive::test_helpers::recording_report report;
};

void unpack(const bytes& archive, unpacked& result, bool keep_folders = true) {
    const archive::decoding::memory_input input(archive);
    archive::extraction_request request;
    request.keep_folders = keep_folders;
    archive::uc2::extract_uc2_from(input, request, result.output, result.report);
}

file_spec file(const std::string& name, const std::string& content) {
    file_spec spec;
    spec.name = name;
    spec.data = text(content);
    return spec;
}

bytes delta_coded(const bytes& data, int distance) {
    bytes coded(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        coded[i] = static_cast<std::uint8_t>(
            data[i] - (i >= static_cast<std::size_t>(distance) ? data[i - distance] : 0));
    return coded;
}

struct reader_case {
    const char* name;
    std::function<bytes()> archive;
    bool keep_folders;
    std::map<std::string, std::string> files;  // every member written, and its bytes
    std::vector<std::string> failed;           // "NAME: problem" in full, in order
    std::string archive_problem;               // empty when the archive as a whole is good
};

std::vector<reader_case> reader_cases() {
    return {
        {"literals_and_matches",
         [] {
             archive_spec spec;
             file_spec a = file("A.TXT", "abcabcabcabcX");
             a.tokens = literals(text("abc"));
             a.tokens.push_back({-1, 3, 9});
             a.tokens.push_back({'X', 0, 0});
             spec.files.push_back(a);
             return write_archive(spec);
         },
         true,
         {{"A.TXT", "abcabcabcabcX"}},
         {},
         ""},
        {"code_lengths_sent_in_the_block",
         [] {
             archive_spec spec;
             file_spec a = file("A.TXT", "sent lengths");
             a.send_lengths = true;
             spec.files.push_back(a);
             return write_archive(spec);
         },
         true,
         {{"A.TXT", "sent lengths"}},
         {},
         ""},
        {"folders_kept_and_flattened",
         [] {
             archive_spec spec;
             spec.folders.push_back({"DOCS", 0, 5});
             spec.folders.push_back({"OLD", 5, 6});
             file_spec a = file("A.TXT", "in docs");
             a.parent = 5;
             file_spec b = file("B.TXT", "in old");
             b.parent = 6;
             spec.files = {a, b, file("C.TXT", "at the root")};
             return write_archive(spec);
         },
         true,
         {{"DOCS\\A.TXT", "in docs"}, {"DOCS\\OLD\\B.TXT", "in old"}, {"C.TXT", "at the root"}},
         {},
         ""},
        {"versions_newest_under_the_name",
         [] {
             archive_spec spec;
             spec.files = {file("A.TXT", "oldest"), file("A.TXT", "older"), file("A.TXT", "newest"),
                           file("B.TXT", "alone")};
             return write_archive(spec);
         },
         true,
         {{"A.TXT", "newest"}, {"A.TXT;1", "older"}, {"A.TXT;2", "oldest"}, {"B.TXT", "alone"}},
         {},
         ""},
        {"a_master_primes_the_window",
         [] {
             archive_spec spec;
             spec.masters.push_back({7, text("shared header bytes"), 1});
             file_spec a = file("A.TXT", "shared header bytes!");
             a.master = 7;
             a.tokens = {{-1, 19, 19}, {'!', 0, 0}};
             spec.files.push_back(a);
             return write_archive(spec);
         },
         true,
         {{"A.TXT", "shared header bytes!"}},
         {},
         ""},
        {"a_master_of_a_master",
         [] {
             archive_spec spec;
             spec.masters.push_back({2, text("first "), 1});
             master_spec second{3, {}, 2};
             second.data = text("second");
             spec.masters.push_back(second);
             file_spec a = file("A.TXT", "second");
             a.master = 3;
             a.tokens = {{-1, 6, 6}};
             spec.files.push_back(a);
             return write_archive(spec);
         },
         true,
         {{"A.TXT", "second"}},
         {},
         ""},
        {"the_built_in_dictionary",
         [] {
             archive_spec spec;
             file_spec a = file("A.TXT", "This software");
             a.master = 0;
             a.tokens = {{-1, 49152, 13}};
             spec.files.push_back(a);
             return write_archive(spec);
         },
         true,
         {{"A.TXT", "This software"}},
         {},
         ""},
        {"a_long_name",
         [] {
             archive_spec spec;
             file_spec a = file("LONGNA~1.TXT", "long");
             a.long_name = "Long name.text";
             spec.files.push_back(a);
             return write_archive(spec);
         },
         true,
         {{"Long name.text", "long"}},
         {},
         ""},
        {"delta_coding_undone",
         [] {
             archive_spec spec;
             const bytes data = text("ABCDEFGHIJKL");
             const bytes coded = delta_coded(data, 2);
             file_spec a = file("A.BIN", "ABCDEFGHIJKL");
             a.method = 31;  // delta over 2 bytes
             a.tokens = literals(coded);
             a.stored_check = check_of(coded);
             spec.files.push_back(a);
             return write_archive(spec);
         },
         true,
         {{"A.BIN", "ABCDEFGHIJKL"}},
         {},
         ""},
        {"a_check_that_fails",
         [] {
             archive_spec spec;
             file_spec a = file("A.TXT", "checked");
             a.stored_check = check_of(text("checked")) ^ 0x100;
             spec.files = {a, file("B.TXT", "fine")};
             return write_archive(spec);
         },
         true,
         {{"B.TXT", "fine"}},
         {"A.TXT: checksum error"},
         ""},
        {"sizes_that_disagree",
         [] {
             archive_spec spec;
             file_spec longer = file("A.TXT", "four");
             longer.stored_size = 9;
             file_spec shorter = file("B.TXT", "four");
             shorter.stored_size = 2;
             spec.files = {longer, shorter};
             return write_archive(spec);
         },
         true,
         {},
         {"A.TXT: damaged: it decodes to fewer bytes than its header's size",
          "B.TXT: damaged: it decodes to more than its header's size"},
         ""},
        {"the_turbo_method_and_unknown_ones",
         [] {
             archive_spec spec;
             file_spec turbo = file("A.TXT", "x");
             turbo.method = 80;
             file_spec unknown = file("B.TXT", "y");
             unknown.method = 99;
             spec.files = {turbo, unknown, file("C.TXT", "z")};
             return write_archive(spec);
         },
         true,
         {{"C.TXT", "z"}},
         {"A.TXT: method not supported: UC2's turbo method (80)",
          "B.TXT: damaged: unknown method 99"},
         ""},
        {"a_missing_master_and_folder",
         [] {
             archive_spec spec;
             file_spec a = file("A.TXT", "x");
             a.master = 9;
             file_spec b = file("B.TXT", "y");
             b.parent = 4;
             spec.files = {a, b};
             return write_archive(spec);
         },
         true,
         {},
         {"A.TXT: damaged: its master 9 is not in the central directory",
          "B.TXT: damaged: its folder is not in the central directory"},
         ""},
        {"masters_in_a_loop",
         [] {
             archive_spec spec;
             spec.masters.push_back({2, text("a"), 3});
             spec.masters.push_back({3, text("b"), 2});
             file_spec a = file("A.TXT", "x");
             a.master = 2;
             spec.files.push_back(a);
             return write_archive(spec);
         },
         true,
         {},
         {"A.TXT: damaged: its masters refer to each other in a loop"},
         ""},
        {"a_directory_whose_check_fails",
         [] {
             archive_spec spec;
             spec.files.push_back(file("A.TXT", "x"));
             spec.cut_directory_check = true;
             return write_archive(spec);
         },
         true,
         {},
         {},
         "its central directory is damaged: its check fails"},
        {"a_private_compression_profile",
         [] {
             archive_spec spec;
             file_spec a = file("A.TXT", "x");
             a.master = 0;
             spec.files = {a, file("B.TXT", "y")};
             bytes archive = write_archive(spec);
             archive[26] = 203;  // needs 2.03
             return archive;
         },
         true,
         {{"B.TXT", "y"}},
         {"A.TXT: method not supported: compressed against a private compression profile (UC2 "
          "Pro's dictionary of the user's own, kept outside the archive)"},
         ""},
        {"a_later_version",
         [] {
             archive_spec spec;
             spec.files.push_back(file("A.TXT", "x"));
             bytes archive = write_archive(spec);
             archive[26] = 204;
             return archive;
         },
         true,
         {},
         {},
         "it needs UC2 version 2.04 to extract, which is not read here"},
    };
}

class uc2_reader : public testing::TestWithParam<reader_case> {};

TEST_P(uc2_reader, unpacks_as_expected) {
    const reader_case& c = GetParam();
    unpacked result;
    unpack(c.archive(), result, c.keep_folders);
    EXPECT_EQ(result.output.members.files, c.files);
    EXPECT_EQ(result.report.failed, c.failed);
    if (c.archive_problem.empty()) {
        EXPECT_TRUE(result.report.archive.empty()) << result.report.archive.front();
    } else {
        ASSERT_EQ(result.report.archive.size(), 1u);
        EXPECT_EQ(result.report.archive[0], c.archive_problem);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, uc2_reader, testing::ValuesIn(reader_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(uc2_reader_headers, tell_the_folders_sizes_check_and_time) {
    archive_spec spec;
    spec.folders.push_back({"DOCS", 0, 5});
    file_spec a = file("A.TXT", "told");
    a.parent = 5;
    a.attributes = 0x21;
    spec.files.push_back(a);
    spec.label = "DISK1";
    unpacked result;
    unpack(write_archive(spec), result);
    ASSERT_EQ(result.output.headers.size(), 2u);
    EXPECT_TRUE(result.output.headers[0].folder);
    EXPECT_EQ(result.output.headers[0].name, "DOCS");
    const told_header& told = result.output.headers[1];
    EXPECT_EQ(told.name, "DOCS\\A.TXT");
    EXPECT_EQ(told.size, 4u);
    EXPECT_EQ(told.method, "method 4");
    EXPECT_EQ(told.crc, check_of(text("told")));
    EXPECT_EQ(told.dos_date_time, 0x5A215C00u);
    EXPECT_EQ(told.attributes, 0x21);
    EXPECT_EQ(result.output.members.directories, std::vector<std::string>{"DOCS"});
    EXPECT_EQ(result.report.notes, std::vector<std::string>{"Volume label: DISK1"});
    EXPECT_TRUE(result.output.members.times.contains("DOCS\\A.TXT"));
}

TEST(uc2_reader_flat, folders_dropped_without_keep_folders) {
    archive_spec spec;
    spec.folders.push_back({"DOCS", 0, 5});
    file_spec a = file("A.TXT", "flat");
    a.parent = 5;
    spec.files.push_back(a);
    unpacked result;
    unpack(write_archive(spec), result, false);
    EXPECT_EQ(result.output.members.files, (std::map<std::string, std::string>{{"A.TXT", "flat"}}));
    EXPECT_TRUE(result.output.members.directories.empty());
}

// Every cut of a written archive and of a fixture: whatever is written is what the whole archive
// holds, and a cut that takes bytes of the directory fails the archive.
TEST(uc2_reader_cuts, every_cut_fails_the_archive_or_writes_everything) {
    archive_spec spec;
    spec.masters.push_back({2, text("master bytes"), 0});
    file_spec a = file("A.TXT", "master bytes again");
    a.master = 2;
    a.tokens = {{-1, 12, 12}, {' ', 0, 0}, {'a', 0, 0}, {'g', 0, 0},
                {'a', 0, 0},  {'i', 0, 0}, {'n', 0, 0}};
    spec.files = {a, file("B.TXT", "plain")};
    const std::vector<bytes> archives = {
        write_archive(spec),
        test_support::read_bytes(std::filesystem::path(ZOKI_FIXTURE_DIRECTORY) / "uc2" /
                                 "tight.uc2")};
    for (const bytes& whole : archives) {
        unpacked full;
        unpack(whole, full);
        ASSERT_TRUE(full.report.archive.empty() && full.report.failed.empty());
        const std::size_t directory_end = 13 + (whole[4] | whole[5] << 8 | whole[6] << 16);
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            unpacked result;
            unpack(bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), result);
            for (const auto& [name, content] : result.output.members.files)
                EXPECT_EQ(content, full.output.members.files[name]);
            // A cut of the directory's last byte when it holds only the padding of its last
            // word reads as the whole directory.
            if (cut >= directory_end || result.report.archive.empty()) {
                EXPECT_EQ(result.output.members.files, full.output.members.files);
            }
        }
    }
}

}  // namespace
}  // namespace uc2_tests
