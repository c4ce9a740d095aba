// The extractor "3" run as ZOKI runs it ("3 -d -$ -e S T") on the sample archives of the old
// methods: every member comes out equal to its original and the tool reports success.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::filesystem::path fixtures = ZOKI_FIXTURE_DIRECTORY;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The originals by size; the archives hold the text with CR LF line ends.
std::map<std::size_t, std::string> originals_by_size() {
    std::map<std::size_t, std::string> originals;
    for (const char* name : {"exe/test.exe", "jpg/test.jpg"}) {
        std::string bytes = read_text(fixtures / "originals" / name);
        originals[bytes.size()] = bytes;
    }
    std::string text;
    for (char byte : read_text(fixtures / "originals" / "тест.txt")) {
        if (byte == '\n') text += '\r';
        text += byte;
    }
    originals[text.size()] = text;
    return originals;
}

class zip_legacy_tool : public ::testing::TestWithParam<const char*> {};

TEST_P(zip_legacy_tool, extracts_every_member_like_the_original) {
    if (!std::filesystem::exists(fixtures / "zip")) GTEST_SKIP() << "no fixtures at " << fixtures;
    std::string pattern = (std::filesystem::temp_directory_path() / "zip_tool_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path c_drive = pattern;
    struct removed_at_end {
        std::filesystem::path path;
        ~removed_at_end() {
            std::error_code error;
            std::filesystem::remove_all(path, error);
            std::filesystem::remove_all(path.string() + ".machine", error);
        }
    } cleanup{c_drive};
    std::filesystem::copy_file(fixtures / "zip" / GetParam(), c_drive / "SAMPLE.ZIP");
    const auto log = c_drive / "tool.log";
    const std::string command = "cd '" + c_drive.string() + "' && DOSDRIVE_C='" + c_drive.string() +
                                "' DOSMACHINE='" + c_drive.string() +
                                ".machine' '" ZOKI_TOOL_DIRECTORY "/3' -d -$ -e SAMPLE.ZIP OUT >'" +
                                log.string() + "' 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(log);

    const auto originals = originals_by_size();
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(c_drive / "OUT")) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = read_text(entry.path());
        ASSERT_EQ(originals.count(bytes.size()), 1u) << entry.path();
        EXPECT_EQ(bytes, originals.at(bytes.size())) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 3) << read_text(log);
}

INSTANTIATE_TEST_SUITE_P(samples, zip_legacy_tool,
                         ::testing::Values("Zip.shrink.zip", "Zip.reduce1.zip", "Zip.reduce2.zip",
                                           "Zip.reduce3.zip", "Zip.reduce4.zip", "Zip.implode.zip",
                                           "Zip.deflate64.zip"));

}  // namespace
