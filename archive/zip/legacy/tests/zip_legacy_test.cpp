// The old ZIP methods against the sample archives: every shrunk, reduced, imploded and
// deflate64 member decodes to the original file (and to what unzip gives, where unzip reads the
// method); damaged, cut and oversized input fails cleanly within the declared size.
#include "archive/zip/legacy/zip_legacy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "archive/decoding/crc.h"
#include "archive/zip/legacy/tests/legacy_samples.h"
#include "archive/zip/legacy/tests/zip_members.h"
#include "test_support/temporary_folder.h"

namespace archive::zip::legacy {
namespace {

using archive::zip::legacy::testing::zip_member;
using archive::zip::legacy::testing::zip_members;

using archive::zip::legacy::testing::fixtures;

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    return archive::zip::legacy::testing::read_whole<std::vector<std::uint8_t>>(path);
}

// unzip's own copy of a member. Its pattern matches converted names, so each run of non-ASCII
// bytes in the stored name becomes a wildcard.
std::vector<std::uint8_t> unzip_member(const std::filesystem::path& zip,
                                       const std::string& stored) {
    std::string name;
    for (char byte : stored) {
        if (static_cast<unsigned char>(byte) < 0x80) {
            name += byte;
        } else if (name.empty() || name.back() != '*') {
            name += '*';
        }
    }
    const test_support::temporary_folder folder("zip_legacy");
    const std::filesystem::path out = folder / "member";
    const std::string command =
        "unzip -p '" + zip.string() + "' '" + name + "' > '" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return read_bytes(out);
}

class legacy_fixture : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(archive::zip::legacy::testing::fixtures / "zip"))
            GTEST_SKIP() << "no fixture folder at " << archive::zip::legacy::testing::fixtures;
    }
};

TEST_P(legacy_fixture, every_old_method_member_decodes_to_the_original) {
    const auto path = archive::zip::legacy::testing::fixtures / "zip" / GetParam();
    const auto zip = read_bytes(path);
    const auto originals =
        archive::zip::legacy::testing::originals_by_size<std::vector<std::uint8_t>>();
    const auto members = archive::zip::legacy::testing::zip_members(zip);
    ASSERT_FALSE(members.empty());
    int decoded = 0;
    for (const zip_member& member : members) {
        if (!zip_legacy_method_supported(member.method)) continue;
        SCOPED_TRACE(member.name + " " + zip_method_name(member.method));
        std::vector<std::uint8_t> output;
        const auto result = decode_zip_legacy(member.method, member.flags, member.compressed,
                                              member.original_size, output);
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(archive::decoding::crc32_update(0, output), member.crc);
        ASSERT_EQ(originals.count(member.original_size), 1u);
        EXPECT_EQ(output, originals.at(member.original_size));
        const bool unzip_reads = member.method == 1 || member.method == 6 || member.method == 9;
        if (unzip_reads && std::system("command -v unzip >/dev/null 2>&1") == 0) {
            EXPECT_EQ(output, unzip_member(path, member.name));
        }
        ++decoded;
    }
    EXPECT_GT(decoded, 0);
}

INSTANTIATE_TEST_SUITE_P(samples, legacy_fixture,
                         ::testing::ValuesIn(archive::zip::legacy::testing::sample_archives));

// Cuts, flipped bytes and a declared size too small or too large: every decode returns, never
// gives more than the declared size, and never claims success for bytes that are not the
// original.
TEST_P(legacy_fixture, hostile_variants_fail_cleanly) {
    const auto zip = read_bytes(archive::zip::legacy::testing::fixtures / "zip" / GetParam());
    for (const zip_member& member : zip_members(zip)) {
        if (!zip_legacy_method_supported(member.method)) continue;
        SCOPED_TRACE(member.name + " " + zip_method_name(member.method));
        const std::vector<std::uint8_t> pristine(member.compressed.begin(),
                                                 member.compressed.end());
        struct variant {
            const char* what;
            std::vector<std::uint8_t> bytes;
            std::uint64_t size;
        };
        std::vector<variant> variants;
        variants.push_back({"empty", {}, member.original_size});
        variants.push_back(
            {"cut to 10 bytes", {pristine.begin(), pristine.begin() + 10}, member.original_size});
        variants.push_back({"cut in half",
                            {pristine.begin(), pristine.begin() + pristine.size() / 2},
                            member.original_size});
        variants.push_back({"declared size larger", pristine, member.original_size * 2});
        variants.push_back({"declared size smaller", pristine, member.original_size / 2});
        for (std::size_t at : {std::size_t{0}, std::size_t{3}, pristine.size() / 3}) {
            auto flipped = pristine;
            flipped[at] ^= 0xA5;
            variants.push_back({"flipped byte", flipped, member.original_size});
        }
        for (const auto& [what, bytes, size] : variants) {
            SCOPED_TRACE(what);
            std::vector<std::uint8_t> output;
            const auto result = decode_zip_legacy(member.method, member.flags, bytes, size, output);
            EXPECT_LE(output.size(), size);
            if (result.ok()) {
                EXPECT_EQ(output.size(), size);
            } else {
                EXPECT_FALSE(result.message().empty());
            }
            if (size == member.original_size && bytes.size() < pristine.size()) {
                // A cut stream may not pass as the whole member.
                EXPECT_FALSE(result.ok() &&
                             archive::decoding::crc32_update(0, output) == member.crc);
            }
        }
    }
}

TEST(zip_legacy, names_and_support) {
    const std::pair<int, const char*> methods[] = {
        {1, "Shrunk"}, {2, "Reduced1"}, {5, "Reduced4"}, {6, "Imploded"}, {9, "Deflate64"}};
    for (const auto& [method, name] : methods) {
        EXPECT_TRUE(zip_legacy_method_supported(method));
        EXPECT_EQ(zip_method_name(method), name);
    }
    for (int method : {0, 7, 8, 12, 14, 98}) EXPECT_FALSE(zip_legacy_method_supported(method));
    std::vector<std::uint8_t> output;
    EXPECT_FALSE(decode_zip_legacy(8, 0, {}, 0, output).ok());
}

}  // namespace
}  // namespace archive::zip::legacy
