// HD-COPY track decoding on tiny hand-made images: whole tracks, and each kind of damage lost
// on its own track only, with the next track still read from where the damaged one ends.
#include <gtest/gtest.h>

#include "archive/fat/disk_wrappers.h"

namespace archive::fat {
namespace {

constexpr std::size_t track_bytes = 8 * disk_sector_size;  // 8 sectors per track
constexpr std::uint8_t escape = 0xE5;

// A track body after its length: the escape byte, then runs of value making up count bytes.
std::string runs_of(std::uint8_t value, std::size_t count) {
    std::string body(1, static_cast<char>(escape));
    for (; count > 0; count -= std::min<std::size_t>(count, 255)) {
        body += {static_cast<char>(escape), static_cast<char>(value),
                 static_cast<char>(std::min<std::size_t>(count, 255))};
    }
    return body;
}

std::string with_length(const std::string& body) {
    return std::string{static_cast<char>(body.size() & 0xFF), static_cast<char>(body.size() >> 8)} +
           body;
}

// A plain image of 38 cylinders whose first two tracks are present.
std::string image_of(const std::string& first_track, const std::string& second_track) {
    std::string image{37, 8};  // last cylinder, sectors per track
    image += std::string{1, 1} + std::string(162, '\0');
    return image + first_track + second_track;
}

TEST(hd_copy, damage_loses_only_its_own_track) {
    const std::string good_second = with_length(runs_of(0x22, track_bytes));
    struct case_row {
        const char* name;
        std::string image;
        const char* problem;  // "" for none
        bool first_lost, second_lost;
    };
    const std::string literal_tail = runs_of(0x11, track_bytes - 2) + "\x11\x11";
    const case_row rows[] = {
        {"whole tracks of runs and literals", image_of(with_length(literal_tail), good_second), "",
         false, false},
        {"a run without its count",
         image_of(with_length(runs_of(0x11, 100) + "\xE5\x11"), good_second),
         "HD-COPY track at cylinder 0 head 0: damaged run", true, false},
        {"one byte too many",
         image_of(with_length(runs_of(0x11, track_bytes) + "\x11"), good_second),
         "HD-COPY track at cylinder 0 head 0: track longer than its sectors", true, false},
        {"a run too long",
         image_of(with_length(runs_of(0x11, track_bytes - 1) + "\xE5\x11\x02"), good_second),
         "HD-COPY track at cylinder 0 head 0: track longer than its sectors", true, false},
        {"one byte short", image_of(with_length(runs_of(0x11, track_bytes - 1)), good_second),
         "HD-COPY track at cylinder 0 head 0: track shorter than its sectors", true, false},
        {"a length of zero", image_of(std::string(2, '\0'), good_second),
         "HD-COPY track at cylinder 0 head 0: cut short", true, false},
        {"the second track cut", image_of(with_length(literal_tail), good_second.substr(0, 40)),
         "HD-COPY track at cylinder 0 head 1: cut short", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(row.image.data()), row.image.size());
        ASSERT_TRUE(looks_like_hd_copy(bytes));
        const unwrap_result result = unwrap_hd_copy(bytes);
        ASSERT_TRUE(result.disk);
        EXPECT_EQ(result.problem, row.problem);
        const raw_disk disk = result.disk->view();
        EXPECT_EQ(disk.bytes.size(), 38 * 2 * track_bytes);
        EXPECT_EQ(disk.lost(0, track_bytes), row.first_lost);
        EXPECT_EQ(disk.lost(track_bytes, track_bytes), row.second_lost);
        EXPECT_FALSE(disk.lost(2 * track_bytes, disk.bytes.size() - 2 * track_bytes));
        if (!row.first_lost) {
            EXPECT_EQ(disk.bytes[0], 0x11);
            EXPECT_EQ(disk.bytes[track_bytes - 1], 0x11);
        }
        if (!row.second_lost) {
            EXPECT_EQ(disk.bytes[track_bytes], 0x22);
            EXPECT_EQ(disk.bytes[2 * track_bytes - 1], 0x22);
        }
        EXPECT_EQ(disk.bytes[2 * track_bytes], 0);  // absent tracks are zeros
    }
}

}  // namespace
}  // namespace archive::fat
