// The reader's parts on their own: header CRC rules, names, the sliding window, and the
// decoders on data that is not theirs.
#include <gtest/gtest.h>

#include <random>

#include "archive/decoding/crc.h"
#include "archive/rar/rar13_blocks.h"
#include "archive/rar/rar15_decoder.h"
#include "archive/rar/rar20_decoder.h"
#include "archive/rar/rar_blocks.h"
#include "archive/rar/rar_names.h"
#include "archive/rar/rar_volumes.h"
#include "archive/rar/rar_window.h"
#include "archive/rar/tests/rar_test_archives.h"

namespace archive::rar::testing {
namespace {

TEST(rar_blocks, header_crcs_cover_what_rar_makes_them_cover) {
    // A main header holding a comment: the CRC covers its 13 fixed bytes only.
    bytes comment = block(0x75, 0, {5, 0, 15, 0x30, 0, 0, 'h', 'e', 'l', 'l', 'o'});
    bytes main = {0x73, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    main[3] = static_cast<std::uint8_t>(13 + comment.size());
    const std::uint32_t fixed_crc = archive::decoding::crc32_update(0, main);
    main.insert(main.end(), comment.begin(), comment.end());
    main.insert(main.begin(),
                {static_cast<std::uint8_t>(fixed_crc), static_cast<std::uint8_t>(fixed_crc >> 8)});
    const parsed_block parsed = parse_block(main);
    EXPECT_EQ(parsed.problem, "");
    ASSERT_TRUE(parsed.main && parsed.main->comment);
    EXPECT_EQ(parsed.main->comment->unpacked_size, 5);
    EXPECT_EQ(parsed.main->comment->packed.size(), 5u);

    main[3] ^= 0x02;  // the comment flag off: now the CRC must cover the whole header
    EXPECT_EQ(parse_block(main).problem, "header CRC mismatch");
}

// A marker block met among the blocks is the seven marker bytes and nothing else; one with
// another size (up to the 64 KB a header size can say) is damage and is never compared past
// its seven bytes.
TEST(rar_blocks, a_marker_block_is_exactly_the_seven_marker_bytes) {
    struct marker_case {
        std::uint16_t header_size;
        std::uint8_t flags_low;
        std::string problem;
    };
    const marker_case cases[] = {
        {7, 0x21, ""},
        {7, 0x20, "damaged marker block"},
        {8, 0x21, "damaged marker block"},
        {0xFFFF, 0x21, "damaged marker block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header_size);
        bytes marker = {0x52, 0x61, 0x72, c.flags_low, 0x1A, 0, 0};
        marker[5] = static_cast<std::uint8_t>(c.header_size);
        marker[6] = static_cast<std::uint8_t>(c.header_size >> 8);
        marker.resize(c.header_size, 0x52);
        const parsed_block parsed = parse_block(marker);
        EXPECT_EQ(parsed.start.type, marker_block);
        EXPECT_EQ(parsed.problem, c.problem);
    }
}

TEST(rar_blocks, a_file_header_that_does_not_fit_is_damaged_not_read_past) {
    bytes file = file_block(member("NAME.TXT", "x"));
    const std::size_t header_size = file.size() - 1;  // one byte of data
    // The name size says more than the header holds.
    file[26] = 0xFF;
    const std::uint32_t crc =
        archive::decoding::crc32_update(0, {file.data() + 2, header_size - 2});
    file[0] = static_cast<std::uint8_t>(crc);
    file[1] = static_cast<std::uint8_t>(crc >> 8);
    EXPECT_EQ(parse_block(file).problem, "damaged file header");
    EXPECT_TRUE(parse_block({file.data(), 20}).cut);
}

// RAR 1.3 headers carry no checksum: sizes that do not fit are damage, never read past, and
// bytes ending inside a header are a cut.
TEST(rar13_blocks, headers_whose_sizes_do_not_fit) {
    // HELLO.TXT, 2 bytes stored, a 2-byte comment "hi": 21 + 9 + 4 bytes of header.
    const bytes file = {2, 0, 0, 0, 2,   0,   0,   0,   0,   0,   34,  0,   0,   0, 0, 0,   0x20,
                        8, 2, 9, 0, 'H', 'E', 'L', 'L', 'O', '.', 'T', 'X', 'T', 2, 0, 'h', 'i'};
    const rar13_file_block whole = parse_rar13_file(file);
    ASSERT_EQ(whole.problem, "");
    EXPECT_EQ(whole.file.name, "HELLO.TXT");
    EXPECT_EQ(whole.file.unpack_version, 13);
    EXPECT_EQ(whole.file.method, 0x30);
    EXPECT_EQ(whole.comment, "hi");
    const struct {
        const char* what;
        std::size_t at;  // the byte changed, or the bytes kept when value is negative
        int value;
        const char* problem;
    } cases[] = {
        {"a header smaller than its name", 10, 29, "file header of 29 bytes for a name of 9"},
        {"a comment longer than the header", 30, 3, "comment larger than the file header"},
        {"a header cut", 33, -1, "cut"},
        {"the fixed part cut", 20, -1, "cut"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        bytes changed = file;
        if (test.value < 0)
            changed.resize(test.at);
        else
            changed[test.at] = static_cast<std::uint8_t>(test.value);
        EXPECT_EQ(parse_rar13_file(changed).problem, test.problem);
    }
    const struct {
        const char* what;
        bytes main;
        const char* problem;
    } mains[] = {
        {"a main header of 5 bytes", {'R', 'E', '~', '^', 5, 0, 0}, "main header of 5 bytes"},
        {"a comment past the header",
         {'R', 'E', '~', '^', 11, 0, 0x02, 9, 0, 'a', 'b'},
         "comment larger than the main header"},
        {"a packed comment of one byte",
         {'R', 'E', '~', '^', 10, 0, 0x12, 1, 0, 'a'},
         "packed comment of 1 bytes"},
        {"a main header cut", {'R', 'E', '~', '^', 20, 0, 0x02, 9}, "cut"},
        {"a stored comment", {'R', 'E', '~', '^', 11, 0, 0x02, 2, 0, 'o', 'k'}, ""},
    };
    for (const auto& test : mains) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(parse_rar13_main(test.main).problem, test.problem);
    }
}

TEST(rar_names, names_by_the_system_that_made_them) {
    struct name_case {
        std::string what;
        std::string bytes;
        bool unicode;
        std::uint8_t host;
        std::string text;
        bool utf8;
    };
    const std::vector<name_case> cases = {
        {"DOS bytes stay code page 437", "\x82T\x90.TXT", false, 0, "\x82T\x90.TXT", false},
        {"Unix UTF-8 is taken as UTF-8", "\xD1\x82.txt", false, 3, "\xD1\x82.txt", true},
        {"Unix bytes that are not UTF-8", "\xFF.txt", false, 3, "\xFF.txt", false},
        {"a Unicode name alone is UTF-8", "\xD1\x82.txt", true, 2, "\xD1\x82.txt", true},
        // RAR's own packing of "тест.txt" after its plain name "????.txt".
        {"a packed Unicode name", std::string("????.txt\0\x04UB5AB\xC0\x02", 17), true, 2,
         "тест.txt", true},
        {"a packed name with nothing after the NUL", std::string("AB.TXT\0", 7), true, 2, "AB.TXT",
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const member_name name = decode_member_name(test.bytes, test.unicode, test.host);
        EXPECT_EQ(name.text, test.text);
        EXPECT_EQ(name.utf8, test.utf8);
    }
    // Truncated and hostile packed parts end without reading past them.
    std::mt19937 random(13);
    for (int round = 0; round < 2000; ++round) {
        std::string packed(random() % 12, '\0');
        for (char& c : packed) c = static_cast<char>(random());
        const std::string decoded = decode_packed_unicode_name("plain", packed);
        EXPECT_TRUE(is_valid_utf8(decoded));
    }
}

TEST(rar_volumes, both_namings) {
    struct naming {
        std::string first;
        std::size_t index;
        bool new_naming;
        std::string name;
    };
    const std::vector<naming> cases = {
        {"/a/GAME.RAR", 1, false, "/a/GAME.R00"},
        {"/a/game.rar", 2, false, "/a/game.r01"},
        {"/a/game.rar", 101, false, "/a/game.s00"},
        {"/a/set.part1.rar", 1, true, "/a/set.part2.rar"},
        {"/a/set.part01.rar", 9, true, "/a/set.part10.rar"},
        {"/a/set.part1.rar", 1, false, "/a/set.part1.r00"},
        {"/a/game.r04", 1, false, "/a/game.r05"},
        {"/a/GAME.R99", 1, false, "/a/GAME.S00"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(volume_path(test.first, test.index, test.new_naming).string(), test.name)
            << test.first << " " << test.index;
}

// The volume after a volume found on the host, by its name alone: the one namer the reader, the
// RAR 5 checks and the tools' wildcards go by.
TEST(rar_volumes, the_volume_after_one_by_its_name) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/game.rar", "/a/game.r00"},
        {"/a/GAME.RAR", "/a/GAME.R00"},
        {"/a/game.r00", "/a/game.r01"},
        {"/a/game.r99", "/a/game.s00"},
        {"/a/game.exe", "/a/game.r00"},
        {"/a/set.part1.rar", "/a/set.part2.rar"},
        {"/a/set.part9.rar", "/a/set.part10.rar"},
        {"/a/set.part01.rar", "/a/set.part02.rar"},
        {"/a/set.part001.rar", "/a/set.part002.rar"},
        {"/a/SET.PART1.RAR", "/a/SET.PART2.RAR"},
        {"/a/set.part1.exe", "/a/set.part2.rar"},
    };
    for (const auto& [volume, next] : cases)
        EXPECT_EQ(next_rar_volume(volume).string(), next) << volume;
}

TEST(rar_window, size_is_bounded_and_history_kept) {
    EXPECT_EQ(sliding_window(0).size(), sliding_window::smallest);
    EXPECT_EQ(sliding_window(0x30000).size(), 0x40000u);
    EXPECT_EQ(sliding_window(std::uint64_t{1} << 40).size(), sliding_window::largest);

    sliding_window window(0x10000);
    EXPECT_EQ(window.byte_back(1), 0);  // before the history: zero
    for (int i = 0; i < 0x18000; ++i) window.put(static_cast<std::uint8_t>(i * 7));
    window.copy(3, 10);  // overlapping: the last three bytes again and again
    EXPECT_EQ(window.byte_back(1), window.byte_back(4));
    const std::uint8_t far = window.byte_back(0xF000);
    window.grow_to(0x40000);
    EXPECT_EQ(window.size(), 0x40000u);
    EXPECT_EQ(window.byte_back(0xF000), far);
    window.grow_to(0x100);  // never shrinks
    EXPECT_EQ(window.size(), 0x40000u);
}

// Any bytes given to either decoder end in a result, never more bytes than asked for.
TEST(rar_decoders, random_data_ends_in_a_result_within_the_size) {
    std::mt19937 random(2026);
    for (auto make : {make_rar15_unpacker, make_rar20_unpacker}) {
        auto unpacker = make();
        for (int round = 0; round < 300; ++round) {
            bytes data(random() % 400);
            for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
            const std::uint64_t size = random() % 5000;
            member_sink sink(nullptr, size);
            decoding::byte_source source(data);
            const auto result = unpacker->decode_member(source, size, round % 3 != 0,
                                                        0x10000u << (round % 7), sink);
            EXPECT_LE(sink.taken(), size);
            if (result.ok()) {
                EXPECT_EQ(sink.taken(), size);
            }
        }
    }
}

}  // namespace
}  // namespace archive::rar::testing
