// dosunpack on CD-ROM images made here with genisoimage: plain ISO 9660, Joliet and Rock Ridge
// names, and the same images dumped raw as 2,352-byte sectors of mode 1 and mode 2 form 1
// (written here with their EDC and ECC, and turned back into the ISO by bchunk); each unpacks to
// the files put in, with their dates, and an image cut short fails.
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
using test_support::read_bytes;
using test_support::read_tree;
using test_support::write_bytes;
using test_support::write_file;

namespace {

const std::string dosunpack = (test_support::build_directory() / "bin" / "dosunpack").string();

void shell(const fs::path& folder, const std::string& command) {
    test_support::command_output("cd " + test_support::shell_quoted(folder) + " && (" + command +
                                 ") >/dev/null 2>&1");
}

std::uint8_t bcd(unsigned value) {
    return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

// A raw sector's error detection code: CRC-32 of the polynomial 0x8001801B, bits taken low
// first (0xD8018001 reflected), from 0, nothing XORed at the end; stored low byte first.
std::uint32_t sector_edc(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t edc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        edc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ (edc & 1 ? 0xD8018001u : 0u);
    }
    return edc;
}

// Multiplication by 2 in GF(2^8) of the polynomial x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t times_two(std::uint8_t value) {
    return static_cast<std::uint8_t>(value << 1 ^ (value & 0x80 ? 0x1D : 0));
}

// One set of the sector's Reed-Solomon product code (ECMA-130 annex A): `vectors` code words of
// `length` bytes each over the 2,236 bytes from the header on (P: 86 columns of 24, Q: 52
// diagonals of 43), each word's two parity bytes p0, p1 written `vectors` apart, so that
// sum(d) + p0 + p1 = 0 and sum(d * 2^(length+1-i)) + 2 p0 + p1 = 0.
void sector_parity(std::uint8_t* sector, int vectors, int length, int step_major, int step_minor,
                   std::size_t parity_at) {
    const std::uint8_t* from = sector + 12;
    const int size = vectors * length;
    for (int major = 0; major < vectors; ++major) {
        int index = (major >> 1) * step_major + (major & 1);
        std::uint8_t sum = 0, weighted = 0;  // sum(d), then Horner's rule for sum(d * 2^k)
        for (int minor = 0; minor < length; ++minor) {
            const std::uint8_t d = from[index];
            index += step_minor;
            if (index >= size) index -= size;
            sum ^= d;
            weighted = times_two(static_cast<std::uint8_t>(weighted ^ d));
        }
        // The two equations give 3 p0 = 2 * weighted + sum (3 = 2 + 1 in the field).
        const std::uint8_t w2 = times_two(weighted);
        std::uint8_t p0 = 0;
        for (int candidate = 0; candidate < 256; ++candidate)
            if ((times_two(static_cast<std::uint8_t>(candidate)) ^ candidate) == (w2 ^ sum)) {
                p0 = static_cast<std::uint8_t>(candidate);
                break;
            }
        sector[parity_at + static_cast<std::size_t>(major)] = p0;
        sector[parity_at + static_cast<std::size_t>(major + vectors)] =
            static_cast<std::uint8_t>(p0 ^ sum);
    }
}

// The ISO's 2,048-byte sectors as a raw dump of `mode` (1, or 2 for mode 2 form 1) sectors, each
// with its EDC and its P and Q parity (mode 2's computed with the header taken as zero).
std::vector<std::uint8_t> raw_dump_of(const std::vector<std::uint8_t>& iso, int mode) {
    std::vector<std::uint8_t> dump;
    for (std::size_t at = 0, lba = 0; at < iso.size(); at += 2048, ++lba) {
        std::vector<std::uint8_t> sector(2352, 0);
        std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
        const std::size_t address = lba + 150;
        const std::uint8_t header[4] = {bcd(static_cast<unsigned>(address / 75 / 60)),
                                        bcd(static_cast<unsigned>(address / 75 % 60)),
                                        bcd(static_cast<unsigned>(address % 75)),
                                        static_cast<std::uint8_t>(mode)};
        const std::size_t data = mode == 2 ? 24 : 16;
        if (mode == 2) sector[18] = sector[22] = 0x08;  // the subheader: a data sector
        std::copy_n(iso.begin() + static_cast<std::ptrdiff_t>(at),
                    std::min<std::size_t>(2048, iso.size() - at),
                    sector.begin() + static_cast<std::ptrdiff_t>(data));
        if (mode == 1) std::copy_n(header, 4, sector.begin() + 12);
        const std::uint32_t edc =
            mode == 1 ? sector_edc(sector.data(), 2064) : sector_edc(sector.data() + 16, 2056);
        for (int i = 0; i < 4; ++i)
            sector[(mode == 1 ? 2064 : 2072) + i] = static_cast<std::uint8_t>(edc >> (8 * i));
        sector_parity(sector.data(), 86, 24, 2, 86, 2076);   // P
        sector_parity(sector.data(), 52, 43, 86, 88, 2248);  // Q
        std::copy_n(header, 4, sector.begin() + 12);
        dump.insert(dump.end(), sector.begin(), sector.end());
    }
    return dump;
}

class dosunpack_cd : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"genisoimage", "bchunk"})
            if (!test_support::have_program(program))
                GTEST_SKIP() << program << " is missing (scripts/install_dependencies.sh)";
        std::string data;
        for (int n = 0; n < 150000; ++n) data += static_cast<char>((n * 7919) >> 3);
        for (const fs::path& tree : {folder / "short", folder / "long"}) {
            fs::create_directories(tree / "SUB");
            write_file(tree / "README.TXT", "the files of the disc\r\n");
            write_file(tree / "SUB" / "DATA.BIN", data);
        }
        write_file(folder / "long" / "A long name.txt", "a name no 8.3 name holds\n");
        shell(folder.path(),
              "touch -d '1996-05-17 12:34:56' short/* long/* short/SUB/* long/SUB/*");
    }
    test_support::program_result run(const std::vector<std::string>& arguments) {
        return test_support::run_program(dosunpack, arguments, folder.path());
    }
    test_support::temporary_folder folder{"dosunpack_cd"};
};

}  // namespace

TEST_F(dosunpack_cd, images_unpack_to_the_files_put_in_with_their_dates) {
    const struct {
        const char* what;
        const char* options;
        const char* tree;
        int raw_mode;  // 0: the ISO as it is
    } cases[] = {
        {"plain ISO 9660", "", "short", 0},      {"Joliet names", "-J", "long", 0},
        {"Rock Ridge names", "-R", "long", 0},   {"Joliet and Rock Ridge", "-J -R", "long", 0},
        {"raw mode 1 sectors", "-J", "long", 1}, {"raw mode 2 form 1 sectors", "-R", "long", 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        fs::remove_all(folder / "out");
        fs::remove_all(folder / "in");
        fs::create_directories(folder / "in");
        shell(folder.path(),
              std::string("genisoimage -quiet ") + row.options + " -o disc.iso " + row.tree);
        ASSERT_TRUE(fs::exists(folder / "disc.iso"));
        // Names that say nothing: the content alone tells the format.
        if (row.raw_mode == 0)
            fs::rename(folder / "disc.iso", folder / "in" / "disc.dat");
        else
            write_bytes(folder / "in" / "disc.dat",
                        raw_dump_of(read_bytes(folder / "disc.iso"), row.raw_mode));
        if (row.raw_mode == 1) {
            // bchunk, another reader of raw dumps, turns the mode 1 dump back into the ISO.
            fs::copy_file(folder / "in" / "disc.dat", folder / "disc.bin");
            write_file(folder / "disc.cue",
                       "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
            shell(folder.path(), "bchunk disc.bin disc.cue back");
            EXPECT_EQ(read_bytes(folder / "back01.iso"), read_bytes(folder / "disc.iso"));
        }
        const auto result = run({"in", "-o", "out"});
        EXPECT_EQ(result.exit_code, 0) << result.output;
        const fs::path unpacked = folder / "out" / "disc.dat";
        EXPECT_EQ(read_tree(unpacked), read_tree(folder / row.tree)) << result.output;
        EXPECT_EQ(test_support::modification_time(unpacked / "SUB" / "DATA.BIN"),
                  test_support::modification_time(folder / row.tree / "SUB" / "DATA.BIN"));
        EXPECT_EQ(test_support::modification_time(unpacked / "README.TXT"),
                  test_support::modification_time(folder / row.tree / "README.TXT"));
    }
}

TEST_F(dosunpack_cd, an_image_cut_short_fails) {
    shell(folder.path(), "genisoimage -quiet -no-pad -J -o disc.iso long");
    auto iso = read_bytes(folder / "disc.iso");
    ASSERT_GT(iso.size(), 150000u);
    auto raw = raw_dump_of(iso, 1);
    iso.resize(iso.size() - 60000);
    raw.resize(raw.size() - 70000);
    fs::create_directories(folder / "in");
    write_bytes(folder / "in" / "cut.iso", iso);
    write_bytes(folder / "in" / "cut.bin", raw);
    for (const char* name : {"cut.iso", "cut.bin"}) {
        SCOPED_TRACE(name);
        const auto result = run({(fs::path("in") / name).string(), "-o", "out"});
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_FALSE(fs::exists(folder / "out" / name / "SUB" / "DATA.BIN")) << result.output;
    }
}

TEST_F(dosunpack_cd, a_listing_gives_each_file_its_size_and_date) {
    shell(folder.path(), "genisoimage -quiet -J -o disc.iso long");
    const auto result = run({"--list", "disc.iso"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const std::regex line(R"(disc\.iso: +150000 .* 1996-05-17 12:34:56 .*SUB/DATA\.BIN)");
    EXPECT_TRUE(std::regex_search(result.output, line)) << result.output;
}

TEST_F(dosunpack_cd, a_cd_of_zips_of_floppy_images_of_arjs_unpacks_in_one_run) {
    for (const char* tool : {"zip", "arj", "mkfs.fat", "mcopy"}) {
        if (!test_support::have_program(tool)) GTEST_SKIP() << tool << " is missing";
    }
    write_file(folder / "readme.txt", "the innermost file\n");
    shell(folder.path(),
          "mkdir cd && arj a -y game.arj readme.txt && mkfs.fat -C disk.img 1440 && "
          "mcopy -i disk.img game.arj ::GAME.ARJ && zip -q cd/DISKS.ZIP disk.img && "
          "genisoimage -quiet -o disc.iso cd");
    const auto result = run({"--recursive", "disc.iso", "-o", "out"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(test_support::read_file(folder / "out" / "disc.iso" / "DISKS.ZIP.unpacked" /
                                      "disk.img.unpacked" / "GAME.ARJ.unpacked" / "readme.txt"),
              "the innermost file\n")
        << result.output;
}

TEST_F(dosunpack_cd, a_cue_sheet_gives_its_first_data_track) {
    shell(folder.path(), "genisoimage -quiet -R -o disc.iso long");
    // Ten sectors of an audio track before the data track.
    auto bin = std::vector<std::uint8_t>(10 * 2352, 0x5A);
    const auto data = raw_dump_of(read_bytes(folder / "disc.iso"), 1);
    bin.insert(bin.end(), data.begin(), data.end());
    fs::create_directories(folder / "in");
    write_bytes(folder / "in" / "GAME.BIN", bin);
    const std::string sheet =
        "REM a dump\r\nFILE \"game.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 MODE1/2352\r\n    INDEX 00 00:00:05\r\n    INDEX 01 00:00:10\r\n";
    write_file(folder / "in" / "game.cue", sheet);
    const auto result = run({"in", "-o", "out"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(read_tree(folder / "out" / "game.cue"), read_tree(folder / "long")) << result.output;

    const struct {
        const char* what;
        std::string sheet;
    } bad[] = {
        {"its image missing",
         "FILE \"none.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n"},
        {"audio alone", "FILE \"GAME.BIN\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"},
        {"the track at the wrong place",
         "FILE \"GAME.BIN\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:03\n"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.what);
        write_file(folder / "in" / "bad.cue", row.sheet);
        const auto failed = run({"in/bad.cue", "-o", "out2"});
        EXPECT_EQ(failed.exit_code, 1) << failed.output;
    }
}

TEST_F(dosunpack_cd, a_high_sierra_disc_of_nothing_but_its_descriptor_is_refused) {
    // The volume descriptor of High Sierra with nothing behind it (no block size, no root
    // folder): its sector's number (both byte orders), the type, "CDROM" and version 1.
    std::string image(32768, '\0');
    image += std::string(
        "\x10\0\0\0\0\0\0\x10\x01"
        "CDROM\x01",
        15);
    image.resize(40 * 2048, '\0');
    fs::create_directories(folder / "in");
    write_file(folder / "in" / "old.dat", image);
    const auto result = run({"in/old.dat", "-o", "out"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("High Sierra"), std::string::npos) << result.output;
}
