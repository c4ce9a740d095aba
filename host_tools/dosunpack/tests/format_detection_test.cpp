// Format detection from content alone: every fixture of the shared test suites, archives made by
// Debian's tools under misleading names, and files that are none of the formats.
#include "host_tools/dosunpack/format_detection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;
using dosunpack::detect_format;

namespace {

std::string_view of_file(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = test_support::read_bytes(path);
    return dosunpack::format_name(detect_format(bytes));
}

std::string_view of_text(const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return dosunpack::format_name(detect_format(bytes));
}

// What a fixture holds, from where it lies and its name: the suites keep their archives by
// format, the licences, notes and expected listings beside them.
std::string_view expected_for(const fs::path& relative) {
    const std::string folder = relative.begin()->string();
    const std::string name = relative.filename().string();
    static const std::regex later_rar(R"(.*\.(r[0-9][0-9]|part(0*[2-9]|[0-9]*[1-9][0-9])\.rar)$)",
                                      std::regex::icase);
    static const std::regex lzh_file(R"(.*\.(lzh|lha|lzs|pma|exe|com)$)", std::regex::icase);
    if (folder == "rar" &&
        (name.ends_with(".rar") || name.ends_with(".exe") || std::regex_match(name, later_rar))) {
        if (std::regex_match(name, later_rar)) return "later volume";
        return name.starts_with("rar13-") ? "RAR 1.3" : "RAR";
    }
    if (folder == "zip" && name.ends_with(".zip")) return "ZIP";
    if (folder == "pak" && name.ends_with(".pak")) return "PAK";
    if (folder == "zoo" && name.ends_with(".zoo")) return "ZOO";
    if (folder == "ha" && name.ends_with(".ha")) return "HA";
    if (folder == "ace") return name.ends_with(".ace") ? "ACE" : "later volume";
    if (folder == "uc2" && name.ends_with(".uc2")) return "UC2";
    if (folder == "szdd") return "SZDD";
    if (folder == "kwaj" && name.ends_with(".kwj") && name != "blank.kwj" && name != "empty.kwj")
        return "KWAJ";
    // Squeezed ("?Q?"), crunched ("?Z?") and LBR files of CP/M, told by content.
    if (folder == "cpm") {
        if (name.ends_with(".lbr")) return "LBR";
        const char middle = name.size() >= 2 ? name[name.size() - 2] : ' ';
        if (middle == 'Z' || middle == 'z') return "Crunch";
        return "SQ";
    }
    // The cabinets after the first of a set go on from one before (so does one of the cut
    // headers); one damaged cabinet's header puts its files past its end.
    if (folder == "cab") {
        if (name.starts_with("cabd_multi") ||
            (name.starts_with("split-") && name != "split-1.cab") ||
            name == "partial_str_shortfname.cab")
            return "later volume";
        return name == "cve-2015-4471-lzx-under-read.cab" ? "not an archive" : "CAB";
    }
    if (folder == "sqz" && name.ends_with(".sqz")) return "SQZ";
    if (folder == "hyp" && name.ends_with(".hyp")) return "HYP";
    if (folder == "lzh" && relative.string().find("/expected/") == std::string::npos &&
        std::regex_match(name, lzh_file)) {
        return "LZH";
    }
    return "not an archive";
}

}  // namespace

TEST(format_detection, every_fixture_is_told_by_its_content) {
    const fs::path fixtures = test_support::fixture_directory();
    if (!fs::is_directory(fixtures)) GTEST_SKIP() << "no fixtures at " << fixtures;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fixtures)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = entry.path().lexically_relative(fixtures);
        if (relative.begin() == relative.end() || relative.parent_path().empty()) continue;
        EXPECT_EQ(of_file(entry.path()), expected_for(relative)) << relative;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(format_detection, files_that_are_none_of_the_formats) {
    const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "Hello, this is a README file.\r\n"},
        {"PNG", png},
        {"a ZIP header cut short", std::string("PK\x03\x04\x14\x00", 6)},
        {"a RAR marker alone", std::string("Rar!\x1A\x07\x00", 7)},
        {"a RAR 5 marker alone", std::string("Rar!\x1A\x07\x01\x00", 8)},
        {"an ARJ id with a bad header", std::string("\x60\xEA\x10\x00", 4) + std::string(30, 'x')},
        {"ARC's mark and text", "\x1A" + std::string("hello there")},
        {"HA's mark and text", "HA! said the README, and went on for a while.\r\n"},
        {"SQZ's mark and text", "HLSQZ, the archiver, is what the README was about.\r\n"},
        {"HYP's mark and text",
         "\x1AST" + std::string(19, '\0') + "\x05" + std::string("ab\x01\x02\x03")},
        {"an LZH method name with a wrong sum",
         std::string("\x16\x00-lh5-", 7) + std::string(30, '\0')},
        {"a DOS program", "MZ" + std::string(2000, '\x90')},
        {"ZOO's tag without the start pointer's negation",
         std::string(20, 'Z') + std::string("\xDC\xA7\xC4\xFD\x2A\0\0\0\0\0\0\0", 12) +
             std::string(60, '\0')},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(of_text(row.bytes), "not an archive") << row.what;
    }
}

TEST(format_detection, archives_made_by_the_tools_under_names_that_say_nothing) {
    test_support::temporary_folder folder("detect");
    test_support::write_file(folder / "a.txt", std::string(3000, 'a') + "some text\n");
    const struct {
        const char* tool;
        std::string command;
        std::string_view expected;
    } cases[] = {
        {"zip", "zip -q out.dat a.txt", "ZIP"},
        {"arj", "arj a -y out.dat a.txt >/dev/null && mv out.dat.arj out.dat 2>/dev/null; true",
         "ARJ"},
        {"arc", "arc a out.dat a.txt >/dev/null; [ -f out.dat ] || mv out.dat.arc out.dat; true",
         "ARC"},
        {"jlha", "jlha a out.dat a.txt >/dev/null 2>&1 || lha a out.dat a.txt >/dev/null", "LZH"},
        {"mkfs.fat", "mkfs.fat -C out.dat 1440 >/dev/null && mcopy -i out.dat a.txt ::A.TXT",
         "FAT image"},
        {"genisoimage", "genisoimage -quiet -o out.dat a.txt", "ISO 9660"},
        {"genisoimage", "genisoimage -quiet -J -R -o out.dat a.txt", "ISO 9660"},
    };
    for (const auto& row : cases) {
        if (!test_support::have_program(row.tool)) {
            ADD_FAILURE() << row.tool << " is missing (scripts/install_dependencies.sh)";
            continue;
        }
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().filename() != "a.txt") fs::remove(entry.path(), error);
        }
        test_support::command_output("cd " + test_support::shell_quoted(folder.path()) + " && " +
                                     row.command);
        ASSERT_TRUE(fs::exists(folder / "out.dat")) << row.tool;
        EXPECT_EQ(of_file(folder / "out.dat"), row.expected) << row.tool;
    }
}
