// The report's JSON: strings escaped so that any name an archive holds stays one valid line.
#include "machine/collection/json_line.h"

#include <gtest/gtest.h>

using collection::json_string;

TEST(dosunpack_report, strings_are_escaped_and_kept_valid) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"README.TXT", "\"README.TXT\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\ttab\x1b[31m", "\"line\\u000anext\\u0009tab\\u001b[31m\""},
        {"R\xC3\xA9sum\xC3\xA9", "\"R\xC3\xA9sum\xC3\xA9\""},
        {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
        {"cut \xC3", "\"cut \xEF\xBF\xBD\""},
    };
    for (const auto& row : cases) EXPECT_EQ(json_string(row.text), row.json) << row.text;
}

TEST(dosunpack_report, an_archive_is_one_line) {
    collection::archive_result result;
    result.shown_name = "games/a.zip";
    result.format = {extractors::format_of_tool("3")};
    result.members = {{"A.TXT", true, {}}, {"B/C.DAT", false, "CRC error"}};
    result.bytes = 1234;
    result.problems = {"cut short"};
    const std::string line = collection::json_line(result, "failed");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line,
              "{\"source\": \"games/a.zip\", \"format\": \"ZIP\", \"outcome\": \"failed\", "
              "\"depth\": 1, \"members\": 2, \"bytes\": 1234, \"seconds\": 0.000, \"problems\": "
              "[\"cut short\"], \"notes\": [], \"results\": [{\"name\": \"A.TXT\", \"outcome\": "
              "\"written\"}, {\"name\": \"B/C.DAT\", \"outcome\": \"failed\", \"message\": \"CRC "
              "error\"}]}");
}
