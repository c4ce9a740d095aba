// A member's name is one name everywhere: the file written, the tool's line on the DOS screen,
// its record in extractions.log and the machine's DIR of the target all show it alike, also
// when its code page 437 bytes happen to be well-formed UTF-8 as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/decoding/crc.h"
#include "archive/zip/tests/zip_writer.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

void put_u16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// An ARC archive of one stored member (method 2).
std::string stored_arc(const std::string& name, const std::string& data) {
    std::string out = "\x1A\x02";
    std::string name_field = name;
    name_field.resize(13, '\0');
    out += name_field;
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    put_u16(out, (46 << 9) | (5 << 5) | 17);  // 17 May 2026
    put_u16(out, (12 << 11) | (30 << 5));     // 12:30
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                                              data.size());
    put_u16(out, archive::decoding::crc16_update(0, bytes));
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    out += std::string("\x1A\x00", 2);
    return out;
}

TEST(member_names, code_page_437_bytes_that_read_as_utf8_are_shown_as_written) {
    // C3 A9 is "é" in UTF-8 and "├⌐" in code page 437, the archives' own code page.
    const std::string stored = "\xC3\xA9.TXT";
    const std::string written = "\xE2\x94\x9C\xE2\x8C\x90.TXT";  // "├⌐.TXT"
    const struct {
        const char* tool;
        std::string file;
        std::vector<std::string> line;
        std::string bytes;
    } cases[] = {
        {"3",
         "A.ZIP",
         {"-d", "-$", "-e", "A.ZIP", "OUT"},
         hand_made_zip({{.name = stored, .data = "made on DOS", .host = 0}})},
        {"8", "A.ARC", {"A.ARC", "OUT"}, stored_arc(stored, "stored")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.tool);
        temporary_folder folder;
        const auto c_drive = folder / "c";
        std::filesystem::create_directories(c_drive);
        write_file(c_drive / row.file, row.bytes);
        const auto result = run_tool(row.tool, row.line, c_drive);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_TRUE(std::filesystem::exists(c_drive / "OUT" / written)) << result.output;
        // The line is in code page 437, as the DOS screen takes it; the log in UTF-8.
        EXPECT_NE(result.output.find("Extracting: " + stored + "\r\n"), std::string::npos)
            << result.output;
        const std::string log =
            read_file(std::filesystem::path(c_drive.string() + ".machine") / "extractions.log");
        EXPECT_NE(log.find("Extracting: " + written + "\n"), std::string::npos) << log;
        // DIR, whose output here is in UTF-8, shows "├⌐" too.
        const auto dir = run_dos_line("DIR OUT", c_drive);
        EXPECT_NE(dir.output.find(written.substr(0, 6) + "       TXT"), std::string::npos)
            << dir.output;
    }
}

}  // namespace
}  // namespace archive::test_helpers
