// The track-by-track floppy images (TD0, IMD, CQM) unwrapped in process: images Debian's
// libdsk (dsktrans) writes from FAT disks of the standard sizes give back the very disk, the
// IMD record types of the test writer each land as they should, and images claiming more than
// a floppy holds are refused before they cost memory.
#include <gtest/gtest.h>

#include <tuple>

#include "archive/fat/disk_wrappers.h"
#include "archive/fat/tests/disk_image_writers.h"
#include "test_support/files.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace archive::fat;
namespace {

using namespace ::test_support;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string patterned(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (auto& ch : text) {
        seed = seed * 1103515245 + 12345;
        ch = static_cast<char>(seed >> 16);
    }
    return text;
}

TEST(floppy_images, dsktrans_images_unwrap_to_the_raw_disk_they_were_made_from) {
    for (const char* tool : {"dsktrans", "mkfs.fat", "mcopy"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " not installed";
    struct kind {
        const char* type;
        unwrap_result (*unwrap)(std::span<const std::uint8_t>);
        bool (*looks_like)(std::span<const std::uint8_t>);
    };
    const kind kinds[] = {
        {"tele", archive::fat::unwrap_td0, archive::fat::looks_like_td0},
        {"imd", archive::fat::unwrap_imd, archive::fat::looks_like_imd},
        {"copyqm", archive::fat::unwrap_cqm, archive::fat::looks_like_cqm},
    };
    const std::pair<int, const char*> disks[] = {
        {360, "ibm360"}, {720, "ibm720"}, {1200, "ibm1200"}, {1440, "ibm1440"}};
    for (const auto& [kilobytes, format] : disks) {
        temporary_folder c;
        write_file(c / "A.TXT", "hello\r\n");
        write_file(c / "B.BIN", patterned(40000, static_cast<unsigned>(kilobytes)));
        const std::string raw = (c / "DISK.IMG").string();
        ASSERT_EQ(run_program("mkfs.fat", {"-C", raw, std::to_string(kilobytes)}).exit_code, 0);
        ASSERT_EQ(
            run_program("mcopy", {"-i", raw, (c / "A.TXT").string(), (c / "B.BIN").string(), "::/"})
                .exit_code,
            0);
        for (const kind& k : kinds) {
            const std::string image = (c / (std::string("DISK.") + k.type)).string();
            const auto made = run_program(
                "dsktrans", {"-itype", "raw", "-otype", k.type, "-format", format, raw, image});
            ASSERT_EQ(made.exit_code, 0) << made.output;
            const std::string bytes = read_file(image);
            EXPECT_TRUE(k.looks_like(bytes_of(bytes))) << k.type;
            const unwrap_result result = k.unwrap(bytes_of(bytes));
            ASSERT_TRUE(result.disk) << k.type << " " << format << ": " << result.problem;
            EXPECT_EQ(result.problem, "") << k.type << " " << format;
            EXPECT_TRUE(result.disk->lost_sectors.empty()) << k.type << " " << format;
            EXPECT_TRUE(as_text(result.disk->bytes) == read_file(raw)) << k.type << " " << format;
            EXPECT_FALSE(result.notes.empty()) << k.type;
        }
    }
}

// The test writer's advanced compression is checked against libdsk, which reads "td" images:
// both readers must give back the raw disk.
TEST(floppy_images, advanced_td0_images_read_back_as_libdsk_reads_them) {
    for (const char* tool : {"dsktrans", "mkfs.fat", "mcopy"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " not installed";
    temporary_folder c;
    write_file(c / "TEXT.TXT", std::string(30000, 'x') + patterned(20000, 3));
    write_file(c / "RANDOM.BIN", patterned(300000, 4));
    const std::string raw = (c / "DISK.IMG").string();
    ASSERT_EQ(run_program("mkfs.fat", {"-C", raw, "1440"}).exit_code, 0);
    ASSERT_EQ(run_program("mcopy", {"-i", raw, (c / "TEXT.TXT").string(),
                                    (c / "RANDOM.BIN").string(), "::/"})
                  .exit_code,
              0);
    ASSERT_EQ(run_program("dsktrans", {"-itype", "raw", "-otype", "tele", "-format", "ibm1440", raw,
                                       (c / "NORMAL.TD0").string()})
                  .exit_code,
              0);
    const std::string advanced = td0_advanced(read_file(c / "NORMAL.TD0"));
    write_file(c / "ADVANCED.TD0", advanced);
    ASSERT_LT(advanced.size(), read_file(c / "NORMAL.TD0").size());
    const auto back =
        run_program("dsktrans", {"-itype", "tele", "-otype", "raw", "-format", "ibm1440",
                                 (c / "ADVANCED.TD0").string(), (c / "BACK.IMG").string()});
    ASSERT_EQ(back.exit_code, 0) << back.output;
    EXPECT_TRUE(read_file(c / "BACK.IMG") == read_file(raw)) << "libdsk reads another disk";
    const unwrap_result result = unwrap_td0(bytes_of(advanced));
    ASSERT_TRUE(result.disk) << result.problem;
    EXPECT_EQ(result.problem, "");
    EXPECT_TRUE(as_text(result.disk->bytes) == read_file(raw));
    EXPECT_EQ(result.notes.front(), "TD0 image (advanced compression), TeleDisk 2.1");
}

// Sector 2 of each track unavailable on cylinder 1 head 0, sector 3 read with a data error,
// sector 4 with a deleted-data mark (data), sector 5 deleted and compressed.
int mixed_record(int cylinder, int head, int sector) {
    if (cylinder != 1 || head != 0) return 1;
    switch (sector) {
        case 2:
            return 0;
        case 3:
            return 5;
        case 4:
            return 3;
        case 5:
            return 4;
        default:
            return 1;
    }
}

TEST(floppy_images, imd_records_of_every_type_land_in_their_sectors) {
    const imd_shape shape{3, 2, 9, 512, 3};
    std::string raw = patterned(3 * 2 * 9 * 512, 7);
    // Cylinder 1 head 0 sector 5 is one byte repeated, and so is cylinder 2 head 1 sector 9.
    const std::size_t track = 9 * 512;
    raw.replace(2 * track + 4 * 512, 512, std::string(512, 'e'));
    raw.replace(5 * track + 8 * 512, 512, std::string(512, 'z'));
    const std::string image = imd_image(raw, shape, mixed_record);
    const unwrap_result result = unwrap_imd(bytes_of(image));
    ASSERT_TRUE(result.disk) << result.problem;
    EXPECT_EQ(result.problem,
              "IMD image: 2 sectors missing or unreadable: cylinder 1 head 0 sector 2 "
              "(unavailable), cylinder 1 head 0 sector 3 (read with a data error)");
    std::vector<bool> lost(raw.size() / 512, false);
    lost[2 * 9 + 1] = lost[2 * 9 + 2] = true;
    EXPECT_EQ(result.disk->lost_sectors, lost);
    // Every sector that is not lost holds the raw disk's bytes, interleave undone.
    std::string expected = raw;
    std::string got = as_text(result.disk->bytes);
    for (std::size_t s = 0; s < lost.size(); ++s)
        if (lost[s]) expected.replace(s * 512, 512, got.substr(s * 512, 512));
    EXPECT_TRUE(got == expected);
    EXPECT_NE(
        std::find(result.notes.begin(), result.notes.end(), "Comment: Made by the test writer"),
        result.notes.end());
    EXPECT_NE(std::find(result.notes.begin(), result.notes.end(),
                        "2 sectors carry a deleted-data mark (read as data)"),
              result.notes.end());

    // A track record more holding a sector numbered far off (as copy protections do) and one of
    // another size: both are left out, and every other sector keeps its place.
    std::string odd = image;
    odd += {3, 0, 0, 2, 2, static_cast<char>(0x81), 5, 1};
    odd += std::string(512, 'p');
    odd += {1};
    odd += std::string(512, 'q');
    odd += {3, 2, 1, 1, 1, 1, 1};
    odd += std::string(256, 'r');
    const unwrap_result shifted = unwrap_imd(bytes_of(odd));
    ASSERT_TRUE(shifted.disk);
    EXPECT_TRUE(as_text(shifted.disk->bytes) == got);
    EXPECT_NE(std::find(shifted.notes.begin(), shifted.notes.end(),
                        "1 sectors numbered outside the disk's tracks left out"),
              shifted.notes.end());
    EXPECT_NE(std::find(shifted.notes.begin(), shifted.notes.end(),
                        "1 sectors of another size than the disk's 512 bytes left out"),
              shifted.notes.end());

    // A cut inside a track names the rest of the track's sectors; the tracks after it are
    // simply not in the image.
    const unwrap_result cut = unwrap_imd(bytes_of(image.substr(0, image.size() - 5 * 512)));
    ASSERT_TRUE(cut.disk);
    EXPECT_EQ(cut.problem.rfind("IMD image cut short in cylinder 2 head 1; IMD image: ", 0), 0)
        << cut.problem;
    EXPECT_NE(cut.problem.find("8 sectors missing or unreadable"), std::string::npos)
        << cut.problem;
    EXPECT_NE(cut.problem.find("cylinder 2 head 1 sector 2 (image cut short)"), std::string::npos)
        << cut.problem;
}

std::uint16_t td0_crc(const std::string& bytes) {
    std::uint16_t crc = 0;
    for (unsigned char b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0xA097 : crc << 1);
    }
    return crc;
}

TEST(floppy_images, images_claiming_more_than_a_floppy_holds_are_refused) {
    // TD0: 255 cylinders of two heads, each track 64 sectors of 8 KB in four bytes each.
    std::string td0("TD\0\0\x15\0\0\0\0\2", 10);
    const std::uint16_t crc = td0_crc(td0);
    td0 += {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
    for (int c = 0; c < 255; ++c)
        for (int h = 0; h < 2; ++h) {
            td0 += {64, static_cast<char>(c), static_cast<char>(h), 0};
            for (int s = 1; s <= 64; ++s)
                td0 += {static_cast<char>(c),
                        static_cast<char>(h),
                        static_cast<char>(s),
                        6,
                        0,
                        0,
                        5,
                        0,
                        1,
                        static_cast<char>(0xFF),
                        0x0F,
                        'a',
                        'b'};
        }
    td0 += '\xFF';
    // IMD: as many tracks of 255 filled 8 KB sectors.
    std::string imd = "IMD 1.18: 01/01/2027 00:00:00\r\n\x1A";
    for (int c = 0; c < 255; ++c)
        for (int h = 0; h < 2; ++h) {
            imd += {3, static_cast<char>(c), static_cast<char>(h), static_cast<char>(255), 6};
            for (int s = 0; s < 255; ++s) imd += static_cast<char>(s);
            for (int s = 0; s < 255; ++s) imd += {2, 'x'};
        }
    // CQM: 255 cylinders of two heads of 36 sectors of 8 KB.
    std::string cqm(133, '\0');
    cqm.replace(0, 3, "CQ\x14");
    cqm[4] = 0x20;  // 8,192-byte sectors
    cqm[0x10] = 36;
    cqm[0x12] = 2;
    cqm[0x5A] = cqm[0x5B] = static_cast<char>(255);
    unsigned sum = 0;
    for (unsigned char ch : cqm) sum += ch;
    cqm[0x84] = static_cast<char>(-sum);
    cqm += std::string("\x00\x80", 2) + "q";
    // Images that claim few sectors but go on for megabytes: TD0 sectors of a size no disk has
    // (their data skipped over), CQM runs of no bytes, IMD tracks of no sectors.
    std::string td0_long = td0.substr(0, 12);
    for (int c = 0; c < 2; ++c) {
        td0_long += {static_cast<char>(254), static_cast<char>(c), 0, 0};
        for (int s = 1; s <= 254; ++s) {
            td0_long += {static_cast<char>(c), 0, static_cast<char>(s), 7, 0, 0};
            td0_long += {static_cast<char>(0xFF), static_cast<char>(0xFF)};
            td0_long += std::string(0xFFFF, '\0');
        }
    }
    std::string cqm_long = cqm.substr(0, 133);
    cqm_long[4] = 2;  // 512-byte sectors, 18 a track, 80 cylinders
    cqm_long[0x10] = 18;
    cqm_long[0x5A] = cqm_long[0x5B] = 80;
    cqm_long[0x84] = 0;
    sum = 0;
    for (unsigned char ch : cqm_long) sum += ch;
    cqm_long[0x84] = static_cast<char>(-sum);
    cqm_long += std::string(5 << 20, '\0');
    std::string imd_long = imd.substr(0, imd.find('\x1A') + 1);
    while (imd_long.size() < (5 << 20)) imd_long += {3, 0, 0, 0, 0};
    const std::pair<const char*, archive::fat::unwrap_result> rows[] = {
        {"TD0", archive::fat::unwrap_td0(bytes_of(td0))},
        {"IMD", archive::fat::unwrap_imd(bytes_of(imd))},
        {"CQM", archive::fat::unwrap_cqm(bytes_of(cqm))},
    };
    for (const auto& [name, result] : rows) {
        EXPECT_FALSE(result.disk) << name;
        EXPECT_NE(result.problem.find("more than 3 MB"), std::string::npos)
            << name << ": " << result.problem;
    }
    const std::tuple<const char*, archive::fat::unwrap_result, const char*> long_rows[] = {
        {"TD0", archive::fat::unwrap_td0(bytes_of(td0_long)),
         "goes on past what any floppy's image holds"},
        {"IMD", archive::fat::unwrap_imd(bytes_of(imd_long)),
         "more track records than a floppy has tracks"},
        {"CQM", archive::fat::unwrap_cqm(bytes_of(cqm_long)),
         "goes on past what any floppy's image holds"},
    };
    for (const auto& [name, result, problem] : long_rows)
        EXPECT_NE(result.problem.find(problem), std::string::npos)
            << name << ": " << result.problem;
}

}  // namespace
}  // namespace archive::test_helpers
