// Tool "2" and dosunpack on TeleDisk, ImageDisk and CopyQM images: those Debian's libdsk
// (dsktrans) writes from FAT disks made by mkfs.fat + mcopy, under any extension, damaged ones
// (a sector whose CRC fails, sectors unavailable, a cut image), a disk with no FAT, and the
// larger geometries (DMF's 21 sectors, 2.88 MB) as raw disks and as the test writer's IMD
// images; compared with what mcopy extracts from the raw disk.
#include <gtest/gtest.h>

#include "archive/fat/tests/disk_image_writers.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {
namespace {

using namespace ::test_support;
using tree = std::map<std::string, std::string>;

bool have_tools() {
    return have_program("dsktrans") && have_program("mkfs.fat") && have_program("mcopy");
}

std::string patterned(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (auto& ch : text) {
        seed = seed * 1103515245 + 12345;
        ch = static_cast<char>(seed >> 16);
    }
    return text;
}

// c/NAME, a FAT disk of the files under c/src made by mkfs.fat with options.
void make_disk(const temporary_folder& c, const std::string& name,
               const std::vector<std::string>& options, int kilobytes) {
    std::vector<std::string> arguments = {"-C"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back((c / name).string());
    arguments.push_back(std::to_string(kilobytes));
    const auto made = run_program("mkfs.fat", arguments);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    const auto copied = run_program("sh", {"-c", "mcopy -s -i '" + (c / name).string() + "' '" +
                                                     (c / "src").string() + "'/* ::/"});
    ASSERT_EQ(copied.exit_code, 0) << copied.output;
}

tree mcopy_tree(const temporary_folder& c, const std::string& image) {
    const auto folder = c / ("peer-" + image);
    std::filesystem::create_directories(folder);
    const auto result = run_program(
        "mcopy", {"-s", "-n", "-i", (c / image).string(), "::/", folder.string() + "/"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return read_tree(folder);
}

void dsktrans(const temporary_folder& c, const std::string& type, const std::string& raw,
              const std::string& image) {
    const auto made =
        run_program("dsktrans", {"-itype", "raw", "-otype", type, "-format", "ibm1440",
                                 (c / raw).string(), (c / image).string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
}

// A 1.44 MB disk of a small file, a folder and two files of 40 KB (FIRST.BIN lies before
// LAST.BIN), written as FLOPPY.IMG.
void make_floppy(const temporary_folder& c) {
    write_file(c / "src/README.TXT", "hello floppy\r\n");
    write_file(c / "src/FIRST.BIN", patterned(40000, 1));
    write_file(c / "src/DOCS/MANUAL.TXT", std::string(3000, 'm'));
    write_file(c / "src/LAST.BIN", patterned(40000, 2));
    make_disk(c, "FLOPPY.IMG", {"-n", "FLOPPY"}, 1440);
}

const char* const types[] = {"tele", "imd", "copyqm"};

TEST(floppy_tool, libdsk_images_unpack_as_their_raw_disk_whatever_their_extension) {
    if (!have_tools()) GTEST_SKIP() << "dsktrans, mkfs.fat or mcopy not installed";
    temporary_folder c;
    make_floppy(c);
    const tree expected = mcopy_tree(c, "FLOPPY.IMG");
    for (const std::string type : types) {
        dsktrans(c, type, "FLOPPY.IMG", type + ".DAT");
        const auto result = run_tool("2", {type + ".DAT", type, "/e"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << type << "\n" << result.output;
        EXPECT_NE(result.output.find("Volume label: FLOPPY"), std::string::npos) << result.output;
        EXPECT_EQ(read_tree(c / type), expected) << type;
    }
    // dosunpack finds them by their content too.
    std::filesystem::create_directories(c / "in");
    for (const std::string type : types)
        std::filesystem::copy_file(c / (type + ".DAT"), c / "in" / (type + ".DAT"));
    const std::string dosunpack = (build_directory() / "bin" / "dosunpack").string();
    const auto unpacked = run_program(dosunpack, {"in", "-o", "out"}, c.path());
    EXPECT_EQ(unpacked.exit_code, 0) << unpacked.output;
    for (const std::string type : types)
        EXPECT_EQ(read_tree(c / "out" / (type + ".DAT")), expected) << type;
}

TEST(floppy_tool, dosunpack_goes_on_into_what_an_image_holds) {
    if (!have_tools() || !have_program("zip")) GTEST_SKIP() << "dsktrans, mtools or zip missing";
    temporary_folder c;
    write_file(c / "inner/NOTE.TXT", "inside the zip\r\n");
    std::filesystem::create_directories(c / "src");
    ASSERT_EQ(
        run_program("zip", {"-q", "-r", (c / "src/GAME.ZIP").string(), "NOTE.TXT"}, c / "inner")
            .exit_code,
        0);
    make_disk(c, "FLOPPY.IMG", {}, 1440);
    std::filesystem::create_directories(c / "in");
    dsktrans(c, "tele", "FLOPPY.IMG", "in/DISK.TD0");
    const std::string dosunpack = (build_directory() / "bin" / "dosunpack").string();
    const auto unpacked = run_program(dosunpack, {"-r", "in", "-o", "out"}, c.path());
    EXPECT_EQ(unpacked.exit_code, 0) << unpacked.output;
    EXPECT_EQ(read_file(c / "out/DISK.TD0/GAME.ZIP.unpacked/NOTE.TXT"), "inside the zip\r\n");
}

// The image's bytes with the first 64 bytes of FIRST.BIN found in it changed by damage().
std::string damaged_at_first_file(std::string image,
                                  void (*damage)(std::string& image, std::size_t at)) {
    const std::size_t at = image.find(patterned(40000, 1).substr(0, 64));
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) damage(image, at);
    return image;
}

TEST(floppy_tool, missing_and_damaged_sectors_fail_the_files_touching_them) {
    if (!have_tools()) GTEST_SKIP() << "dsktrans, mkfs.fat or mcopy not installed";
    temporary_folder c;
    make_floppy(c);
    dsktrans(c, "tele", "FLOPPY.IMG", "FLOPPY.TD0");
    dsktrans(c, "imd", "FLOPPY.IMG", "FLOPPY.IMD");
    dsktrans(c, "copyqm", "FLOPPY.IMG", "FLOPPY.CQM");
    struct row {
        const char* name;
        std::string image;
        const char* named;              // in the report
        std::vector<std::string> lost;  // the files that fail
    };
    const std::string cqm = read_file(c / "FLOPPY.CQM");
    const row rows[] = {
        // A byte of a sector's stored data changed: its CRC no longer holds.
        {"BADCRC.TD0",
         damaged_at_first_file(read_file(c / "FLOPPY.TD0"),
                               [](std::string& image, std::size_t at) { image[at + 10] ^= 0x55; }),
         "(CRC error)",
         {"FIRST.BIN"}},
        // The sector holding FIRST.BIN's first bytes unavailable (record 00, no data).
        {"GAP.IMD",
         damaged_at_first_file(read_file(c / "FLOPPY.IMD"),
                               [](std::string& image, std::size_t at) {
                                   image[at - 1] = 0;
                                   image.erase(at, 512);
                               }),
         "(unavailable)",
         {"FIRST.BIN"}},
        // Cut in the middle of LAST.BIN's data (README.TXT, copied after it, lies further on).
        {"CUT.CQM",
         cqm.substr(0, cqm.find(patterned(40000, 2).substr(20000, 64))),
         "CQM image cut short",
         {"LAST.BIN", "README.TXT"}},
    };
    const tree whole = mcopy_tree(c, "FLOPPY.IMG");
    for (const row& r : rows) {
        write_file(c / r.name, r.image);
        const std::string target = std::string("OUT-") + r.name;
        const auto result = run_tool("2", {r.name, target, "/e"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << r.name << "\n" << result.output;
        EXPECT_NE(result.output.find(r.named), std::string::npos) << r.name << result.output;
        tree expected = whole;
        for (const std::string& file : r.lost) {
            EXPECT_NE(result.output.find("Error: " + file + " - damaged: data lost from the image"),
                      std::string::npos)
                << r.name << "\n"
                << result.output;
            expected.erase(file);
        }
        EXPECT_EQ(read_tree(c / target), expected) << r.name;
    }
}

TEST(floppy_tool, a_disk_without_a_fat_says_so) {
    if (!have_tools()) GTEST_SKIP() << "dsktrans, mkfs.fat or mcopy not installed";
    temporary_folder c;
    // A CP/M disk's bytes: no boot sector, directory entries of E5.
    write_file(c / "CPM.RAW", std::string(1474560, '\xE5'));
    dsktrans(c, "imd", "CPM.RAW", "CPM.IMD");
    const auto result = run_tool("2", {"CPM.IMD", "OUT", "/e"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("not a DOS disk: no FAT boot sector"), std::string::npos)
        << result.output;
    EXPECT_FALSE(std::filesystem::exists(c / "OUT") && !read_tree(c / "OUT").empty());
}

// Every third sector of a track kept with a deleted-data mark, so that type 3 is read too.
int every_third_deleted(int, int, int sector) {
    return sector % 3 == 0 ? 3 : 1;
}

TEST(floppy_tool, dmf_and_2_88_mb_disks_read_raw_and_as_imd_images) {
    if (!have_program("mkfs.fat") || !have_program("mcopy")) GTEST_SKIP() << "mtools missing";
    struct disk {
        int kilobytes, sectors;
        std::vector<std::string> options;
    };
    const disk disks[] = {
        {1680, 21, {"-g", "2/21", "-s", "4", "-r", "16"}},
        {2880, 36, {"-g", "2/36"}},
    };
    for (const disk& d : disks) {
        temporary_folder c;
        write_file(c / "src/ONE.TXT", "one\r\n");
        write_file(c / "src/SUB/BIG.BIN", patterned(300000, static_cast<unsigned>(d.sectors)));
        make_disk(c, "DISK.IMG", d.options, d.kilobytes);
        const tree expected = mcopy_tree(c, "DISK.IMG");
        const std::string raw = read_file(c / "DISK.IMG");
        ASSERT_EQ(raw.size(), std::size_t(80) * 2 * d.sectors * 512);
        write_file(c / "DISK.IMD", imd_image(raw, {80, 2, d.sectors, 512, 2}, every_third_deleted));
        for (const char* image : {"DISK.IMG", "DISK.IMD"}) {
            const std::string target = std::string("OUT-") + image;
            const auto result = run_tool("2", {image, target, "/e"}, c.path());
            EXPECT_EQ(result.exit_code, 0) << d.kilobytes << " " << image << "\n" << result.output;
            EXPECT_EQ(read_tree(c / target), expected) << d.kilobytes << " " << image;
        }
    }
}

}  // namespace
}  // namespace archive::test_helpers
