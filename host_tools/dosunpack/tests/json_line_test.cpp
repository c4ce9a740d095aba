// The report's JSON: strings escaped so that any name an archive holds stays one valid line.
#include "host_tools/dosunpack/json_line.h"

#include <gtest/gtest.h>

using dosunpack::json_string;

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

namespace {

// The line without the tool's name and version that ends it (checked here once).
std::string without_tool(const std::string& line) {
    const std::size_t tool = line.find(", \"tool\": {\"name\": \"dosunpack\", \"version\": \"");
    EXPECT_NE(tool, std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("\"}}")) << line;
    return line.substr(0, tool);
}

}  // namespace

TEST(dosunpack_report, an_archive_is_one_line) {
    dosunpack::archive_result result;
    result.shown_name = "games/a.zip";
    result.format = {archive::format_of_tool("3")};
    result.members.resize(2);
    result.members[0].name = result.members[0].raw = "A.TXT";
    result.members[0].bytes = 12;
    result.members[0].checksum = 0x1234abcd;
    result.members[1].name = "B/C.DAT";
    result.members[1].raw = "B\\C.DAT";
    result.members[1].written = false;
    result.members[1].message = "CRC error";
    result.bytes = 1234;
    result.problems = {"cut short"};
    const std::string line = dosunpack::json_line(result, "failed");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const std::string unknown_header =
        "\"size\": null, \"packed_size\": null, \"method\": null, \"crc_stored\": null, "
        "\"dos_date\": null, \"dos_time\": null, \"time\": null, \"attributes\": null, "
        "\"comment\": null";
    EXPECT_EQ(without_tool(line),
              "{\"source\": \"games/a.zip\", \"format\": \"ZIP\", \"format_version\": null, "
              "\"pronom\": \"x-fmt/263\", \"outcome\": \"failed\", \"depth\": 1, \"size\": null, "
              "\"hash\": null, \"comment\": null, \"damage\": null, \"salvage\": null, "
              "\"code_page\": null, \"members\": 2, \"bytes\": 1234, \"seconds\": 0.000, "
              "\"problems\": [\"cut short\"], \"notes\": [], \"results\": [{\"name\": \"A.TXT\", "
              "\"dos_name\": null, \"raw\": \"412e545854\", " +
                  unknown_header +
                  ", \"bytes\": 12, \"crc_computed\": \"1234ABCD\", \"outcome\": \"written\", "
                  "\"written_path\": null, \"why\": null, \"hash\": null}, {\"name\": "
                  "\"B/C.DAT\", \"dos_name\": null, \"raw\": \"425c432e444154\", " +
                  unknown_header +
                  ", \"bytes\": null, \"crc_computed\": null, \"outcome\": \"failed\", "
                  "\"message\": \"CRC error\", \"written_path\": null, \"why\": null, \"hash\": "
                  "null}]");
}

// What a member's header stores goes into its result, null where the header has none; the DOS
// date and time as stored and, when valid, in ISO 8601.
TEST(dosunpack_report, a_member_carries_its_stored_header) {
    dosunpack::archive_result result;
    result.shown_name = "a.arj";
    result.format = {archive::format_of_tool("4")};
    result.comment = "the archive's";
    result.members.resize(2);
    dosunpack::member_result& member = result.members[0];
    member.name = member.raw = "READ.ME";
    member.header = {.size = 10,
                     .packed_size = 8,
                     .method = "m1",
                     .crc = 0x0ABC1234,
                     .dos_date_time = (14u << 9 | 3 << 5 | 7) << 16 | (10 << 11 | 20 << 5 | 15),
                     .attributes = 0x21,
                     .comment = "a note"};
    result.members[1].name = result.members[1].raw = "BAD.DAT";
    result.members[1].header.dos_date_time = (14u << 9 | 13 << 5 | 7) << 16;
    const std::string line = without_tool(dosunpack::json_line(result, "unpacked"));
    EXPECT_NE(line.find("\"comment\": \"the archive's\", \"damage\""), std::string::npos) << line;
    EXPECT_NE(line.find("{\"name\": \"READ.ME\", \"dos_name\": null, \"raw\": \"524541442e4d45\", "
                        "\"size\": 10, \"packed_size\": 8, \"method\": \"m1\", \"crc_stored\": "
                        "\"0ABC1234\", \"dos_date\": 7271, \"dos_time\": 21135, \"time\": "
                        "\"1994-03-07T10:20:30\", \"attributes\": 33, \"comment\": \"a note\", "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"dos_date\": 7591, \"dos_time\": 0, \"time\": null"), std::string::npos)
        << "month 13 is no date: " << line;
}
