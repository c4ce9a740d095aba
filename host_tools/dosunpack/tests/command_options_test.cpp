// dosunpack's command line: what each option sets, and the lines it refuses (exit code 2).
#include "host_tools/dosunpack/command_options.h"

#include <gtest/gtest.h>

using dosunpack::parse_command;

TEST(dosunpack_command, options_and_paths) {
    const auto parsed = parse_command({"-r", "--depth", "3", "a.zip", "--max-total=2M", "disks",
                                       "-o", "out", "--jobs=4", "--report", "r.jsonl"},
                                      12);
    ASSERT_TRUE(parsed.options) << parsed.problem;
    const auto& options = *parsed.options;
    EXPECT_TRUE(options.recursive);
    EXPECT_EQ(options.depth, 3);
    EXPECT_EQ(options.max_total, 2u << 20);
    EXPECT_EQ(options.jobs, 4);
    EXPECT_EQ(options.destination, "out");
    EXPECT_EQ(options.report, "r.jsonl");
    ASSERT_EQ(options.paths.size(), 2u);
    EXPECT_EQ(options.paths[1], "disks");
    EXPECT_FALSE(options.listing);
    EXPECT_EQ(options.existing, dosunpack::found_names::number);

    using rule = dosunpack::found_names;
    for (const auto& [word, told] : std::vector<std::pair<std::string, rule>>{
             {"rename", rule::number}, {"skip", rule::skip}, {"replace", rule::replace}}) {
        const auto existing = parse_command({"--existing", word, "x.zip", "-o", "out"}, 1);
        ASSERT_TRUE(existing.options) << word << ": " << existing.problem;
        EXPECT_EQ(existing.options->existing, told) << word;
        EXPECT_EQ(parse_command({"--existing=" + word, "x.zip", "-o", "out"}, 1).options->existing,
                  told)
            << word;
    }
    const auto to_standard_output = parse_command({"x.zip", "-o", "out", "--report", "-"}, 1);
    ASSERT_TRUE(to_standard_output.options) << to_standard_output.problem;
    EXPECT_EQ(to_standard_output.options->report, "-");

    const auto defaults = parse_command({"x.arj", "-o", "out"}, 12);
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->jobs, 12);
    EXPECT_EQ(defaults.options->depth, 8);
    EXPECT_EQ(defaults.options->max_total, 0u);
    const auto listing = parse_command({"--list", "x.arj"}, 2);
    ASSERT_TRUE(listing.options) << "a listing needs no destination";
    EXPECT_TRUE(listing.options->listing);
    const auto testing = parse_command({"--test", "x.arj", "--hash", "md5", "--codepage=866", "-q",
                                        "--report", "r.jsonl", "--attributes"},
                                       2);
    ASSERT_TRUE(testing.options) << "a test needs no destination";
    EXPECT_TRUE(testing.options->testing);
    EXPECT_TRUE(testing.options->reads_only());
    EXPECT_TRUE(testing.options->quiet);
    EXPECT_TRUE(testing.options->attributes);
    EXPECT_FALSE(defaults.options->attributes);
    EXPECT_EQ(testing.options->hash, dosunpack::hash_kind::md5);
    EXPECT_EQ(testing.options->code_page, "866");
    EXPECT_EQ(defaults.options->code_page, "437");
    EXPECT_EQ(defaults.options->hash, dosunpack::hash_kind::none);
    EXPECT_TRUE(parse_command({"--list", "--long", "x.arj"}, 1).options->long_listing);
    EXPECT_TRUE(parse_command({"--help"}, 1).help);
    EXPECT_TRUE(parse_command({"--version"}, 1).version);
}

TEST(dosunpack_command, bad_usage_is_refused_with_a_reason) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"a.zip"},
        {"-o", "out"},
        {"a.zip", "-o"},
        {"a.zip", "-o", "out", "--depth", "0"},
        {"a.zip", "-o", "out", "--depth", "x"},
        {"a.zip", "-o", "out", "--jobs", "-3"},
        {"a.zip", "-o", "out", "--max-total", "12Q"},
        {"a.zip", "-o", "out", "--max-total", "99999999999999999999G"},
        {"a.zip", "-o", "out", "--frobnicate"},
        {"a.zip", "-o", "out", "--report"},
        {"a.zip", "-o", "out", "--existing"},
        {"a.zip", "-o", "out", "--existing", "keep"},
        {"a.zip", "-o", "out", "--existing="},
        {"a.zip", "-o", "out", "--hash", "crc32"},
        {"a.zip", "-o", "out", "--hash"},
        {"a.zip", "-o", "out", "--codepage", "1251"},
        {"a.zip", "--list", "--test"},
        {"a.zip", "-o", "out", "--long"},
        {"a.zip", "-o", "out", "--hash", "sha256"},
    };
    for (const auto& words : refused) {
        const auto parsed = parse_command(words, 4);
        std::string line;
        for (const auto& word : words) line += word + " ";
        EXPECT_FALSE(parsed.options) << line;
        EXPECT_FALSE(parsed.problem.empty()) << line;
    }
}
