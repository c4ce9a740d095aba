// Tools "2" and "1" on disk images made here: raw FAT12/FAT16 disks of every standard size
// (mkfs.fat + mcopy), DOS 1 disks, DDI and HD-COPY wrappings of them, and damaged disks;
// compared with what mcopy extracts from the raw disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "archive/fat/tests/disk_image_writers.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

using tree = std::map<std::string, std::string>;

bool have_disk_tools() {
    return have_program("mkfs.fat") && have_program("mcopy");
}

std::string patterned(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (auto& ch : text) {
        seed = seed * 1103515245 + 12345;
        ch = static_cast<char>(seed >> 16);
    }
    return text;
}

// Makes c/NAME from the files under c/src with mkfs.fat options.
void make_disk(const temporary_folder& c, const std::string& name,
               const std::vector<std::string>& mkfs_options, int kilobytes) {
    std::vector<std::string> arguments = {"-C", "-n", "TESTDISK"};
    arguments.insert(arguments.end(), mkfs_options.begin(), mkfs_options.end());
    arguments.push_back((c / name).string());
    arguments.push_back(std::to_string(kilobytes));
    ASSERT_EQ(run_program("mkfs.fat", arguments).exit_code, 0);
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

void make_source_tree(const temporary_folder& c, std::size_t big_size) {
    write_file(c / "src/README.TXT", "hello disk\r\n");
    write_file(c / "src/EMPTY.DAT", "");
    write_file(c / "src/DOCS/MANUAL.TXT", std::string(5000, 'm'));
    write_file(c / "src/DOCS/DEEP/BIG.BIN", patterned(big_size, 5));
}

// The first cluster of a root-folder file of a 1.44M disk made by mkfs.fat (root at sector 19).
int first_cluster(const std::string& image, const std::string& name83) {
    for (std::size_t at = 19 * 512; at < 33 * 512; at += 32)
        if (image.compare(at, 11, name83) == 0)
            return static_cast<unsigned char>(image[at + 26]) |
                   (static_cast<unsigned char>(image[at + 27]) << 8);
    return -1;
}

void set_fat12(std::string& image, int cluster, int value) {
    for (int copy = 0; copy < 2; ++copy) {
        const std::size_t at = 512 + copy * 9 * 512 + cluster + cluster / 2;
        unsigned pair = static_cast<unsigned char>(image[at]) |
                        (static_cast<unsigned char>(image[at + 1]) << 8);
        pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
        image[at] = static_cast<char>(pair & 0xFF);
        image[at + 1] = static_cast<char>(pair >> 8);
    }
}

TEST(disk_tool, raw_disks_of_every_standard_size_match_mcopy) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    const std::vector<std::pair<int, std::vector<std::string>>> disks = {
        {160, {}},  {180, {}},  {320, {}},
        {360, {}},  {720, {}},  {1200, {}},
        {1440, {}}, {2880, {}}, {16384, {"-F", "16"}},
    };
    for (const auto& [kilobytes, options] : disks) {
        temporary_folder c;
        make_source_tree(c, 60000);
        make_disk(c, "DISK.IMG", options, kilobytes);
        const auto result = run_tool("2", {"DISK.IMG", "OUT", "/e"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << kilobytes << "K\n" << result.output;
        EXPECT_NE(result.output.find("Volume label: TESTDISK\r\n"), std::string::npos)
            << result.output;
        EXPECT_EQ(read_tree(c / "OUT"), mcopy_tree(c, "DISK.IMG")) << kilobytes << "K";
        // DOS keeps times in two-second steps.
        EXPECT_LE(std::llabs(modification_time(c / "OUT/DOCS/MANUAL.TXT") -
                             modification_time(c / "src/DOCS/MANUAL.TXT")),
                  2);
    }
}

// 8.3 names are the disk's own bytes (here mtools's for code page 866, without long names):
// the lines show them as they are, the files are named by their code page 437 characters.
TEST(disk_tool, short_names_are_shown_as_the_disk_stores_them) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    temporary_folder c;
    write_file(c / "file", "privet");
    write_file(c / "mtoolsrc", "DEFAULT_CODEPAGE=866\nMTOOLS_NO_VFAT=1\n");
    ASSERT_EQ(run_program("mkfs.fat", {"-C", (c / "RU.IMG").string(), "1440"}).exit_code, 0);
    ASSERT_EQ(
        run_program(
            "sh",
            {"-c",
             "LC_ALL=C.UTF-8 MTOOLSRC=mtoolsrc mmd -i RU.IMG '::\u041F\u0410\u041F\u041A\u0410' && "
             "LC_ALL=C.UTF-8 MTOOLSRC=mtoolsrc mcopy -i RU.IMG file "
             "'::\u041F\u0410\u041F\u041A\u0410/\u041F\u0420\u0418\u0412\u0415\u0422.TXT'"},
            c.path())
            .exit_code,
        0);
    const auto result = run_tool("2", {"RU.IMG", "OUT", "/e"}, c.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(
        result.output.find("Extracting: \x8F\x80\x8F\x8A\x80\\\x8F\x90\x88\x82\x85\x92.TXT\r\n"),
        std::string::npos)
        << result.output;
    EXPECT_EQ(read_tree(c / "OUT"),
              (tree{{"\u00C5\u00C7\u00C5\u00E8\u00C7/", ""},
                    {"\u00C5\u00C7\u00C5\u00E8\u00C7/\u00C5\u00C9\u00EA\u00E9\u00E0\u00C6.TXT",
                     "privet"}}));
}

// mcopy writes a VFAT long name for every name that is no plain upper-case 8.3 name.
TEST(disk_tool, long_names_are_written_and_their_8_3_names_when_they_do_not_check_out) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    temporary_folder c;
    const std::string long_text = "A long file name with spaces and past thirteen characters.text";
    write_file(c / "src" / long_text, "long");
    write_file(c / "src/Long Folder Name/inner.txt", "inner");
    write_file(c / "src/R\u00E9sum\u00E9.doc", "cv");
    write_file(c / "src/PLAIN.TXT", "plain");
    make_disk(c, "LONG.IMG", {}, 1440);
    const auto result = run_tool("2", {"LONG.IMG", "OUT", "/e"}, c.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const tree expected = {{long_text, "long"},
                           {"Long Folder Name/", ""},
                           {"Long Folder Name/inner.txt", "inner"},
                           {"R\u00E9sum\u00E9.doc", "cv"},
                           {"PLAIN.TXT", "plain"}};
    EXPECT_EQ(read_tree(c / "OUT"), expected);
    EXPECT_EQ(read_tree(c / "OUT"), mcopy_tree(c, "LONG.IMG"));

    // The long file name's entries (before its 8.3 entry in the root folder): one with a
    // wrong checksum, one with a wrong sequence number, one removed (marked deleted).
    const std::string image = read_file(c / "LONG.IMG");
    std::size_t short_entry = std::string::npos;
    for (std::size_t at = 19 * 512; at < 33 * 512; at += 32)
        if (image.compare(at, 6, "ALONGF") == 0) short_entry = at;
    ASSERT_NE(short_entry, std::string::npos) << "mcopy's 8.3 name for the long name changed";
    const std::string alias = [&] {
        std::string base = image.substr(short_entry, 8),
                    extension = image.substr(short_entry + 8, 3);
        while (base.back() == ' ') base.pop_back();
        while (extension.back() == ' ') extension.pop_back();
        return base + "." + extension;
    }();
    struct damage {
        const char* what;
        std::size_t at;  // a byte of the long-name entry just before the 8.3 entry
        char value;
    };
    for (const auto& [what, offset, value] :
         {damage{"checksum", 13, '\x00'}, damage{"sequence number", 0, '\x07'},
          damage{"entry deleted", 0, '\xE5'}}) {
        SCOPED_TRACE(what);
        std::string damaged = image;
        char& byte = damaged[short_entry - 32 + offset];
        byte = byte == value ? static_cast<char>(value + 1) : value;
        write_file(c / "BAD.IMG", damaged);
        std::filesystem::remove_all(c / "BAD");
        const auto bad = run_tool("2", {"BAD.IMG", "BAD", "/e"}, c.path());
        EXPECT_EQ(bad.exit_code, 0) << bad.output;
        EXPECT_EQ(read_file(c / "BAD" / alias), "long");
        EXPECT_FALSE(std::filesystem::exists(c / "BAD" / long_text));
        EXPECT_EQ(read_file(c / "BAD/Long Folder Name/inner.txt"), "inner");
    }
}

TEST(disk_tool, dos1_disks_are_known_by_their_media_byte) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    temporary_folder c;
    make_source_tree(c, 20000);
    make_disk(c, "DOS1.IMG", {"-M", "0xFE", "-s", "1", "-r", "64", "-R", "1", "-f", "2"}, 160);
    const tree expected = mcopy_tree(c, "DOS1.IMG");
    std::string image = read_file(c / "DOS1.IMG");
    std::fill(image.begin(), image.begin() + 512, '\0');  // no boot sector, no BPB
    write_file(c / "DOS1.IMG", image);
    const auto result = run_tool("2", {"DOS1.IMG", "OUT", "/e"}, c.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(read_tree(c / "OUT"), expected);
}

TEST(disk_tool, broken_chains_and_cut_disks_are_reported_file_by_file) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    temporary_folder c;
    write_file(c / "src/LOOP.BIN", patterned(1500, 1));
    write_file(c / "src/FAR.BIN", patterned(1500, 2));
    write_file(c / "src/GOOD.TXT", "good");
    write_file(c / "src/ZBIG.BIN", patterned(100000, 3));
    make_disk(c, "GOOD.IMG", {}, 1440);
    const std::string good = read_file(c / "GOOD.IMG");

    std::string broken = good;
    const int loop = first_cluster(good, "LOOP    BIN");
    const int far = first_cluster(good, "FAR     BIN");
    ASSERT_GT(loop, 1);
    ASSERT_GT(far, 1);
    set_fat12(broken, loop + 1, loop);  // the second cluster leads back to the first
    set_fat12(broken, far + 1, 0xFF0);  // a cluster number past the disk's end
    write_file(c / "BROKEN.IMG", broken);
    const auto result = run_tool("2", {"BROKEN.IMG", "OUT", "/e"}, c.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("Error: LOOP.BIN - damaged: cluster chain loops"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Error: FAR.BIN - damaged: cluster chain points off the disk"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(read_tree(c / "OUT"),
              (tree{{"GOOD.TXT", "good"}, {"ZBIG.BIN", file_digest(patterned(100000, 3))}}));

    write_file(c / "CUT.IMG", good.substr(0, 60000));
    const auto cut = run_tool("2", {"CUT.IMG", "CUTOUT", "/e"}, c.path());
    EXPECT_EQ(cut.exit_code, 1);
    EXPECT_NE(cut.output.find("cut short"), std::string::npos) << cut.output;
    EXPECT_NE(cut.output.find("Error: ZBIG.BIN - damaged: data lost"), std::string::npos)
        << cut.output;
    EXPECT_FALSE(std::filesystem::exists(c / "CUTOUT/ZBIG.BIN"));
    EXPECT_EQ(read_file(c / "CUTOUT/GOOD.TXT"), "good");

    write_file(c / "STUB.IMG", good.substr(0, 5000));
    write_file(c / "NOISE.IMG", patterned(40000, 9));
    for (const std::string name : {"STUB.IMG", "NOISE.IMG"}) {
        const std::string target = name.substr(0, name.find('.'));
        const auto failed = run_tool("2", {name, "C:\\" + target, "/e"}, c.path());
        EXPECT_EQ(failed.exit_code, 1) << name;
        EXPECT_NE(failed.output.find("Error: "), std::string::npos) << failed.output;
        EXPECT_FALSE(std::filesystem::exists(c / target)) << name;  // nothing, not even the folder
    }
}

// Clusters next to one another are written in one piece; a chain that jumps back and forth
// over the disk must still give the file's bytes in the chain's order.
TEST(disk_tool, a_file_whose_clusters_are_out_of_order_is_read_in_chain_order) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    temporary_folder c;
    const std::string content = patterned(20 * 512 + 100, 7);
    write_file(c / "src/MIXED.BIN", content);
    make_disk(c, "IN.IMG", {}, 1440);
    std::string image = read_file(c / "IN.IMG");
    const int a = first_cluster(image, "MIXED   BIN");
    ASSERT_GT(a, 1);
    // The second and fourth blocks change places on the disk, and the chain goes
    // a, a+3, a+2, a+1, a+4, ...: runs of one cluster, backwards, then a jump forwards.
    auto cluster_at = [](int cluster) { return std::size_t{33 * 512} + (cluster - 2) * 512u; };
    for (int i = 0; i < 512; ++i)
        std::swap(image[cluster_at(a + 1) + i], image[cluster_at(a + 3) + i]);
    set_fat12(image, a, a + 3);
    set_fat12(image, a + 3, a + 2);
    set_fat12(image, a + 2, a + 1);
    set_fat12(image, a + 1, a + 4);
    write_file(c / "MIXED.IMG", image);
    const tree expected = {{"MIXED.BIN", file_digest(content)}};
    ASSERT_EQ(mcopy_tree(c, "MIXED.IMG"), expected);
    const auto result = run_tool("2", {"MIXED.IMG", "OUT", "/e"}, c.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(read_tree(c / "OUT"), expected);
}

// The root-folder entry of an 8.3 name on a 1.44M disk made by mkfs.fat; 0 when none.
std::size_t root_entry(const std::string& image, const std::string& name83) {
    for (std::size_t at = 19 * 512; at < 33 * 512; at += 32)
        if (image.compare(at, 11, name83) == 0) return at;
    return 0;
}

void set_first_cluster(std::string& image, std::size_t entry, int cluster) {
    image[entry + 26] = static_cast<char>(cluster & 0xFF);
    image[entry + 27] = static_cast<char>(cluster >> 8);
}

// Clusters that belong to two files or folders (cross-linked), and a folder or a file with
// data whose first cluster is 0 or 1: damage, reported member by member. Of files sharing
// clusters only the first is written, so a disk cannot make much of little data.
TEST(disk_tool, cross_linked_chains_and_members_without_clusters_are_damage) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    temporary_folder c;
    const std::string shared = patterned(100 * 1024, 11);
    write_file(c / "src/A.BIN", shared);
    write_file(c / "src/B.BIN", patterned(3000, 12));
    write_file(c / "src/GOOD.TXT", "good");
    write_file(c / "src/DOCS/MANUAL.TXT", "manual");
    make_disk(c, "IN.IMG", {}, 1440);
    const std::string good = read_file(c / "IN.IMG");
    const std::size_t a = root_entry(good, "A       BIN");
    const std::size_t b = root_entry(good, "B       BIN");
    const std::size_t docs = root_entry(good, "DOCS       ");
    ASSERT_TRUE(a && b && docs);
    const int a_first = first_cluster(good, "A       BIN");
    const int b_first = first_cluster(good, "B       BIN");
    const tree untouched = {{"A.BIN", file_digest(shared)},
                            {"B.BIN", file_digest(patterned(3000, 12))},
                            {"GOOD.TXT", "good"},
                            {"DOCS/", ""},
                            {"DOCS/MANUAL.TXT", "manual"}};
    struct damage_case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::vector<std::string> errors;
        std::vector<std::string> not_written;
    };
    const std::vector<damage_case> cases = {
        {"107 entries naming one chain",
         [&](std::string& image) {
             std::size_t slot = 19 * 512;
             for (int copy = 0; copy < 107; ++copy) {
                 while (image[slot] != 0) slot += 32;
                 image.replace(slot, 32, image, a, 32);
                 image.replace(slot, 8, ("C" + std::to_string(copy) + "        ").substr(0, 8));
             }
         },
         {"C0.BIN - damaged: cross-linked with A.BIN",
          "C106.BIN - damaged: cross-linked with A.BIN"},
         {}},
        {"a chain running into another's",
         [&](std::string& image) { set_fat12(image, b_first + 1, a_first + 3); },
         {"B.BIN - damaged: cross-linked with A.BIN"},
         {"B.BIN"}},
        {"a folder whose first cluster is 0",
         [&](std::string& image) { set_first_cluster(image, docs, 0); },
         {"DOCS - damaged: "},
         {"DOCS/MANUAL.TXT"}},
        {"a file with data whose first cluster is 0",
         [&](std::string& image) { set_first_cluster(image, b, 0); },
         {"B.BIN - damaged: "},
         {"B.BIN"}},
        {"a file with data whose first cluster is 1",
         [&](std::string& image) { set_first_cluster(image, b, 1); },
         {"B.BIN - damaged: "},
         {"B.BIN"}},
    };
    for (const auto& [what, damage, errors, not_written] : cases) {
        SCOPED_TRACE(what);
        std::string image = good;
        damage(image);
        write_file(c / "BAD.IMG", image);
        std::filesystem::remove_all(c / "OUT");
        const auto result = run_tool("2", {"BAD.IMG", "OUT", "/e"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        for (const std::string& error : errors)
            EXPECT_NE(result.output.find("Error: " + error), std::string::npos) << result.output;
        tree expected = untouched;
        for (const std::string& name : not_written) expected.erase(name);
        EXPECT_EQ(read_tree(c / "OUT"), expected) << result.output;
    }
}

TEST(disk_tool, ddi_images_of_both_versions_hold_the_raw_disk) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    temporary_folder c;
    make_source_tree(c, 100000);
    make_disk(c, "RAW.IMG", {}, 1440);
    make_disk(c, "RAW720.IMG", {}, 720);
    const std::string raw = read_file(c / "RAW.IMG");
    const tree expected = mcopy_tree(c, "RAW.IMG");
    const disk_shape shape{80, 18, 4};
    const std::vector<std::pair<std::string, std::string>> images = {
        {"V5.DDI", ddi_version5(raw, shape, zero_track)},
        {"V5FULL.DDI", ddi_version5(raw, shape, keep_every_track)},
        {"V7.DDI", ddi_version7(raw, shape, zero_track)},
        {"V7720.DDI", ddi_version7(read_file(c / "RAW720.IMG"), {80, 9, 3}, zero_track)},
    };
    for (const auto& [name, image] : images) {
        write_file(c / name, image);
        const std::string target = name.substr(0, name.find('.'));
        const auto result = run_tool("1", {name, "C:\\" + target, "/e"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << name << "\n" << result.output;
        EXPECT_EQ(read_tree(c / target),
                  name == "V7720.DDI" ? mcopy_tree(c, "RAW720.IMG") : expected)
            << name;
    }

    // A track map entry pointing past the end: the files on that track fail, the rest come out.
    const int big = first_cluster(raw, "DOCS       ");
    ASSERT_GT(big, 1);
    std::string v7 = ddi_version7(raw, shape, zero_track);
    const std::size_t last_track = (raw.size() / (18 * 512)) - 1;
    int last_present = -1;
    for (std::size_t t = 0; t <= last_track; ++t)
        if (v7[100 + t * 6]) last_present = static_cast<int>(t);
    ASSERT_GT(last_present, 2);
    for (int t = 2; t <= last_present; ++t) v7[100 + t * 6 + 1] = static_cast<char>(250);
    write_file(c / "PAST.DDI", v7);
    const auto past = run_tool("1", {"PAST.DDI", "PASTOUT", "/e"}, c.path());
    EXPECT_EQ(past.exit_code, 1);
    EXPECT_NE(past.output.find("track map points past the end"), std::string::npos) << past.output;
    EXPECT_FALSE(std::filesystem::exists(c / "PASTOUT/DOCS/DEEP/BIG.BIN"));

    std::string v5 = ddi_version5(raw, shape, zero_track);
    write_file(c / "CUT5.DDI", v5.substr(0, v5.size() / 2));
    write_file(c / "HEADER.DDI", v5.substr(0, 0x30));
    for (const std::string name : {"CUT5.DDI", "HEADER.DDI"}) {
        const auto result =
            run_tool("1", {name, "C:\\" + name.substr(0, name.find('.')), "/e"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << name << "\n" << result.output;
        EXPECT_NE(result.output.find("Error: "), std::string::npos) << result.output;
    }
}

TEST(disk_tool, hd_copy_images_are_recognised_and_unpacked) {
    if (!have_disk_tools()) GTEST_SKIP() << "mkfs.fat/mcopy not installed";
    temporary_folder c;
    make_source_tree(c, 100000);
    make_disk(c, "RAW.IMG", {}, 1440);
    const std::string raw = read_file(c / "RAW.IMG");
    const tree expected = mcopy_tree(c, "RAW.IMG");
    for (const bool extended : {false, true}) {
        const std::string name = extended ? "HDCX.IMG" : "HDC.IMG";
        const std::string target = extended ? "HDCXOUT" : "HDCOUT";
        const std::string image = hd_copy(raw, {80, 18, 4}, extended);
        ASSERT_LT(image.size(), raw.size() / 4) << "the runs compress the empty disk";
        write_file(c / name, image);
        const auto result = run_tool("2", {name, target, "/e"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << name << "\n" << result.output;
        EXPECT_NE(result.output.find("HD-COPY"), std::string::npos) << result.output;
        EXPECT_EQ(read_tree(c / target), expected) << name;

        write_file(c / ("CUT" + name), image.substr(0, image.size() * 2 / 3));
        const auto cut = run_tool("2", {"CUT" + name, "CUT" + target, "/e"}, c.path());
        EXPECT_EQ(cut.exit_code, 1) << cut.output;
        EXPECT_NE(cut.output.find("HD-COPY track at cylinder"), std::string::npos) << cut.output;
        EXPECT_FALSE(std::filesystem::exists(c / ("CUT" + target) / "DOCS/DEEP/BIG.BIN"));
    }
}

}  // namespace
}  // namespace archive::test_helpers
