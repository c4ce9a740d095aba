// The ARJ reader against archives made by Debian's arj: every method, a volume set, garbled
// members, and damaged or cut archives.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/arj/arj_header.h"
#include "archive/arj/arj_volumes.h"
#include "archive/arj/tests/arj_test_support.h"
#include "archive/arj/tests/fake_extraction.h"
#include "archive/decoding/crc.h"

namespace archive::arj {
namespace {

struct reading {
    memory_output output;
    memory_report report;
};

void read_archive(const std::filesystem::path& archive, const extraction_request& base,
                  reading& result) {
    extraction_request request = base;
    request.source = archive;
    file_volume_source volumes(archive);
    read_arj_archive(volumes, request, result.output, result.report);
}

extraction_request everything() {
    extraction_request request;
    request.follow_volumes = true;
    request.continue_past_damage = true;
    return request;
}

// Reads an archive held in memory, going on past damage or not.
void read_in_memory(const std::vector<std::uint8_t>& bytes, bool past_damage, reading& result) {
    memory_volume_source volumes({bytes});
    extraction_request request = everything();
    request.continue_past_damage = past_damage;
    read_arj_archive(volumes, request, result.output, result.report);
}

class arj_fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!arj_available()) GTEST_SKIP() << "Debian's arj is not installed";
        write_tree(folder.path() / "source", sample_tree());
    }
    // Archives the sample tree with the given arj switches, returns the archive's path.
    std::filesystem::path make_archive(const std::string& name, const std::string& switches) {
        EXPECT_TRUE(
            run_arj(folder.path() / "source", "a -r -y " + switches + " ../" + name + " '*'"));
        return folder.path() / name;
    }
    temporary_folder folder;
};

class arj_methods : public arj_fixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(arj_methods, extracts_what_arj_archived_and_what_arj_extracts) {
    const auto archive = make_archive("m.arj", GetParam());
    reading result;
    read_archive(archive, everything(), result);
    EXPECT_TRUE(result.report.failures.empty()) << ::testing::PrintToString(result.report.failures);
    EXPECT_EQ(result.output.files, sample_tree());

    std::filesystem::create_directories(folder.path() / "peer");
    ASSERT_TRUE(run_arj(folder.path(), "x -y m.arj peer/"));
    EXPECT_EQ(result.output.files, file_tree(folder.path() / "peer"));
}

// Every method, text mode, and the largest search that method 1 can make.
INSTANTIATE_TEST_SUITE_P(every_method, arj_methods,
                         ::testing::Values("-m0", "-m1", "-m2", "-m3", "-m4", "-m1 -t1",
                                           "-m1 -jm"));

TEST_F(arj_fixture, volume_set_is_followed_and_a_split_file_is_joined) {
    const auto archive = make_archive("set.arj", "-m1 -v40K");
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "set.a01"));
    reading result;
    read_archive(archive, everything(), result);
    EXPECT_TRUE(result.report.failures.empty()) << ::testing::PrintToString(result.report.failures);
    EXPECT_EQ(result.output.files, sample_tree());
    EXPECT_FALSE(result.output.overran_declared_size);
}

TEST_F(arj_fixture, volume_set_not_followed_or_cut_leaves_no_partial_file) {
    const auto archive = make_archive("set.arj", "-m1 -v40K");
    const auto sample = sample_tree();
    {
        reading result;
        extraction_request request = everything();
        request.follow_volumes = false;
        read_archive(archive, request, result);
        EXPECT_FALSE(result.report.failures.empty());
        for (const auto& [name, bytes] : result.output.files) EXPECT_EQ(bytes, sample.at(name));
        EXPECT_LT(result.output.files.size(), sample.size());
    }
    std::filesystem::remove(folder.path() / "set.a02");
    {
        reading result;
        read_archive(archive, everything(), result);
        const auto& failures = result.report.failures;
        EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [](const std::string& line) {
            return line.find("SET.A02 is missing") != std::string::npos ||
                   line.find("set.a02 is missing") != std::string::npos;
        })) << ::testing::PrintToString(failures);
        for (const auto& [name, bytes] : result.output.files) EXPECT_EQ(bytes, sample.at(name));
    }
}

// The second volume of another set stands where this set's second volume belongs: the file
// split across them is reported and never kept, the rest is.
TEST_F(arj_fixture, volume_that_does_not_continue_the_split_file) {
    make_archive("set.arj", "-m1 -v40K");
    write_file(folder.path() / "other" / "big.bin", std::string(300000, 'q'));
    ASSERT_TRUE(run_arj(folder.path() / "other", "a -m0 -y -v40K ../other.arj big.bin"));
    std::vector<std::vector<std::uint8_t>> volumes = {read_bytes(folder.path() / "set.arj"),
                                                      read_bytes(folder.path() / "other.a01")};
    memory_volume_source source(volumes);
    reading result;
    read_arj_archive(source, everything(), result.output, result.report);
    const auto& failures = result.report.failures;
    EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [](const std::string& line) {
        return line.find("does not continue it") != std::string::npos;
    })) << ::testing::PrintToString(failures);
    EXPECT_FALSE(result.output.abandoned.empty());
    const auto sample = sample_tree();
    for (const auto& [name, bytes] : result.output.files) EXPECT_EQ(bytes, sample.at(name));
}

// Damage at the start of the second volume: its main header, or the header of the part that
// continues the split file. Whatever is kept is whole, and no more than the size given to the
// output is ever written.
TEST_F(arj_fixture, damage_at_the_start_of_a_volume_never_overruns_the_split_file) {
    make_archive("set.arj", "-m1 -v40K");
    std::vector<std::vector<std::uint8_t>> set = {read_bytes(folder.path() / "set.arj")};
    for (const char* name : {"set.a01", "set.a02", "set.a03"}) {
        if (std::filesystem::exists(folder.path() / name))
            set.push_back(read_bytes(folder.path() / name));
    }
    ASSERT_GE(set.size(), 2U);
    const auto& second = set[1];
    const std::size_t part = find_header(second, read_header(second, 0).header.data_offset);
    ASSERT_NE(part, npos);
    const std::pair<const char*, std::size_t> damages[] = {{"main header", 12},
                                                           {"header of the part", part + 12}};
    for (const auto& [what, at] : damages) {
        SCOPED_TRACE(what);
        auto volumes = set;
        volumes[1][at] ^= 0xFF;  // inside the header's basic bytes
        memory_volume_source source(volumes);
        reading result;
        read_arj_archive(source, everything(), result.output, result.report);
        EXPECT_FALSE(result.output.overran_declared_size);
        EXPECT_FALSE(result.report.failures.empty());
        const auto sample = sample_tree();
        for (const auto& [name, bytes] : result.output.files) EXPECT_EQ(bytes, sample.at(name));
    }
}

// A program in front of the archive (as in a self-extracting one) is passed over; a damaged
// main header costs nothing but a report when going on past damage.
TEST_F(arj_fixture, leading_program_and_damaged_main_header) {
    const auto archive = read_bytes(make_archive("m.arj", "-m1"));
    std::vector<std::uint8_t> with_program(3000 + archive.size(), 0x90);
    with_program[100] = 0x60;  // a stray signature
    with_program[101] = 0xEA;
    std::copy(archive.begin(), archive.end(), with_program.begin() + 3000);
    auto damaged_main = archive;
    damaged_main[12] ^= 0xFF;  // inside the main header's basic bytes
    struct archive_case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool reports;
    };
    const archive_case cases[] = {{"leading program", with_program, false},
                                  {"damaged main header", damaged_main, true}};
    for (const auto& [what, bytes, reports] : cases) {
        SCOPED_TRACE(what);
        memory_volume_source volumes({bytes});
        reading result;
        read_arj_archive(volumes, everything(), result.output, result.report);
        EXPECT_EQ(result.report.failures.empty(), !reports)
            << ::testing::PrintToString(result.report.failures);
        EXPECT_EQ(result.output.files, sample_tree());
    }
}

// Names the output refuses are its to report: the reader adds nothing, not even for the later
// parts of a refused file split over volumes.
TEST_F(arj_fixture, refused_names_leave_the_reporting_to_the_output) {
    const auto archive = make_archive("set.arj", "-m1 -v40K");
    reading result;
    result.output.refuse_every_name = true;
    read_archive(archive, everything(), result);
    EXPECT_TRUE(result.report.failures.empty()) << ::testing::PrintToString(result.report.failures);
    EXPECT_TRUE(result.output.files.empty());
}

TEST_F(arj_fixture, garbled_member_is_reported_and_skipped) {
    const auto archive = make_archive("secret.arj", "-gSECRET");
    reading result;
    read_archive(archive, everything(), result);
    EXPECT_TRUE(result.output.files.empty());
    ASSERT_FALSE(result.report.failures.empty());
    EXPECT_NE(result.report.failures.front().find("garbled"), std::string::npos);
}

TEST_F(arj_fixture, directories_are_made_when_folders_are_kept) {
    ASSERT_TRUE(run_arj(folder.path() / "source", "a -r -a1 -y ../dirs.arj '*'"));
    reading result;
    read_archive(folder.path() / "dirs.arj", everything(), result);
    EXPECT_TRUE(result.report.failures.empty()) << ::testing::PrintToString(result.report.failures);
    EXPECT_NE(std::find(result.output.directories.begin(), result.output.directories.end(), "sub"),
              result.output.directories.end())
        << ::testing::PrintToString(result.output.directories);
    EXPECT_EQ(result.output.files, sample_tree());
}

// Flips one byte at several places, or cuts the archive short: each reading ends normally,
// reports something, never passes a declared size and keeps only members whose bytes are right.
TEST_F(arj_fixture, damaged_and_cut_archives_keep_only_good_members) {
    const auto archive = make_archive("d.arj", "-m1");
    const auto original = read_bytes(archive);
    const auto sample = sample_tree();
    struct damage {
        const char* what;
        double where;  // fraction of the archive
        bool cut;
    };
    const damage cases[] = {{"header", 0.001, false},       {"early data", 0.05, false},
                            {"middle", 0.5, false},         {"late data", 0.97, false},
                            {"cut early", 0.02, true},      {"cut middle", 0.5, true},
                            {"cut before end", 0.999, true}};
    for (const auto& [what, where, cut] : cases) {
        SCOPED_TRACE(what);
        auto bytes = original;
        const std::size_t at = static_cast<std::size_t>(where * bytes.size());
        if (cut) {
            bytes.resize(at);
        } else {
            bytes[at] ^= 0x55;
        }
        for (bool past_damage : {false, true}) {
            reading result;
            read_in_memory(bytes, past_damage, result);
            EXPECT_FALSE(result.report.failures.empty());
            EXPECT_FALSE(result.output.overran_declared_size);
            for (const auto& [name, content] : result.output.files)
                EXPECT_EQ(content, sample.at(name)) << name;
        }
    }
}

TEST_F(arj_fixture, going_on_past_damage_recovers_later_members) {
    const auto archive = make_archive("r.arj", "-m1");
    auto bytes = read_bytes(archive);
    // Spoil the first local header's CRC (the main header is first, then the first member's).
    memory_volume_source pristine({bytes});
    std::size_t second = 0;
    for (std::size_t at = 4, seen = 0; at + 1 < bytes.size(); ++at) {
        if (bytes[at] == 0x60 && bytes[at + 1] == 0xEA && ++seen == 1) {
            second = at;
            break;
        }
    }
    ASSERT_NE(second, 0u);
    bytes[second + 10] ^= 0xFF;
    for (bool past_damage : {false, true}) {
        reading result;
        read_in_memory(bytes, past_damage, result);
        EXPECT_FALSE(result.report.failures.empty());
        if (past_damage) {
            EXPECT_EQ(result.output.files.size(), sample_tree().size() - 1);
        } else {
            EXPECT_TRUE(result.output.files.empty());
        }
    }
}

// ARJ for UNIX (as Debian's arj) stores a member's time as seconds since 1970, ARJ for DOS as a
// DOS date and time in local time; the first member is rewritten here as a DOS one.
TEST_F(arj_fixture, member_times_follow_the_archiving_host) {
    ASSERT_EQ(std::system(("cd '" + (folder.path() / "source").string() +
                           "' && find . -type f -exec touch -d '@803219696' {} +")
                              .c_str()),
              0);
    auto archive = read_bytes(make_archive("t.arj", "-m1"));
    const auto main = read_header(archive, 0);
    ASSERT_EQ(main.status, header_status::ok);
    const std::size_t local = main.header.data_offset;
    const auto first = read_header(archive, local);
    ASSERT_EQ(first.status, header_status::ok);
    ASSERT_EQ(first.header.host_os, unix_host);
    const std::uint16_t dos_date = (1995 - 1980) << 9 | 6 << 5 | 15;  // 1995-06-15
    const std::uint16_t dos_time = 12 << 11 | 34 << 5 | 56 / 2;       // 12:34:56
    std::uint8_t* basic = archive.data() + local + 4;
    const std::size_t basic_size = archive[local + 2] | archive[local + 3] << 8;
    basic[3] = 0;  // MS-DOS
    const std::uint32_t stamp = std::uint32_t{dos_date} << 16 | dos_time;
    for (int i = 0; i < 4; ++i) basic[8 + i] = static_cast<std::uint8_t>(stamp >> (8 * i));
    const std::uint32_t crc =
        archive::decoding::crc32_update(0, std::span<const std::uint8_t>(basic, basic_size));
    for (int i = 0; i < 4; ++i) basic[basic_size + i] = static_cast<std::uint8_t>(crc >> (8 * i));

    memory_volume_source volumes({archive});
    reading result;
    read_arj_archive(volumes, everything(), result.output, result.report);
    ASSERT_EQ(result.output.files, sample_tree());
    std::tm local_time{};
    local_time.tm_year = 95;
    local_time.tm_mon = 5;
    local_time.tm_mday = 15;
    local_time.tm_hour = 12;
    local_time.tm_min = 34;
    local_time.tm_sec = 56;
    local_time.tm_isdst = -1;
    for (const auto& [name, content] : sample_tree()) {
        SCOPED_TRACE(name);
        ASSERT_EQ(result.output.times.count(name), 1u);
        EXPECT_EQ(result.output.times.at(name),
                  name == first.header.name ? std::mktime(&local_time) : 803219696);
    }
}

TEST(arj_reader, not_an_archive_is_reported) {
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {}, {'P', 'K', 3, 4}, {0x60, 0xEA}, {0x60, 0xEA, 0xFF, 0xFF, 1, 2, 3}};
    for (const auto& input : inputs) {
        memory_volume_source volumes({input});
        memory_output output;
        memory_report report;
        read_arj_archive(volumes, everything(), output, report);
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_NE(report.failures[0].find("not an ARJ archive"), std::string::npos);
    }
}

TEST(arj_volume_names, follow_the_first_volume) {
    EXPECT_EQ(volume_path("/a/SET.ARJ", 1), "/a/SET.A01");
    EXPECT_EQ(volume_path("/a/set.arj", 12), "/a/set.a12");
    EXPECT_EQ(volume_path("/a/set.arj", 100), "/a/set.100");
}

}  // namespace
}  // namespace archive::arj
