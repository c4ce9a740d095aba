// The picture file's bytes: fields and pixels of a hand-made file, every way a file can fail to
// be one, and a file written from a block read back.
#include "picture/format/picture_file.h"

#include <gtest/gtest.h>

using bytes = std::vector<std::uint8_t>;

namespace {

// A 9 x 2 record (2 bytes per plane row): row 0 has colour 5 at x 0 and colour 8 at x 8; row 1
// has colour 15 at x 1. Two zero bytes follow the record.
bytes small_picture() {
    bytes file = {0xFD, 0x00, 0x10, 0x56, 0x00, 42, 0x00, 9, 0, 2, 0};
    const bytes rows = {0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80,   // row 0: planes 0-3
                        0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00};  // row 1
    file.insert(file.end(), rows.begin(), rows.end());
    file.resize(7 + 42, 0);
    return file;
}

}  // namespace

TEST(picture_reader, reads_the_header_fields_and_the_pixels) {
    const auto result = read_picture(small_picture());
    ASSERT_TRUE(std::holds_alternative<picture_contents>(result)) << std::get<std::string>(result);
    const auto& picture = std::get<picture_contents>(result);
    EXPECT_EQ(picture.segment, 0x1000);
    EXPECT_EQ(picture.offset, 0x56);
    EXPECT_EQ(picture.length, 42);
    EXPECT_EQ(picture.width, 9);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.plane_row_bytes, 2);
    EXPECT_EQ(picture.record_size, 20U);
    EXPECT_EQ(picture.bytes_after_record, 22U);
    const bytes expected = {5, 0, 0, 0, 0, 0, 0, 0, 8, 0, 15, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(picture.pixels, expected);
}

TEST(picture_reader, refuses_what_is_not_a_whole_picture_file) {
    struct refusal {
        const char* what;
        bytes file;
        const char* reason_start;
    };
    bytes wrong_marker = small_picture();
    wrong_marker[0] = 0xFE;
    bytes cut = small_picture();
    cut.resize(30);
    bytes too_big = small_picture();
    too_big[9] = 200;  // 200 rows cannot fit 42 bytes
    bytes empty = small_picture();
    empty[7] = 0;
    const std::vector<refusal> cases = {
        {"no header", {0xFD, 0, 0}, "shorter than"},
        {"wrong marker", wrong_marker, "no picture file"},
        {"cut short", cut, "cut short"},
        {"record too big", too_big, "the record of 9 x 200"},
        {"empty record", empty, "an empty record"},
        {"no record", {0xFD, 0, 0, 0, 0, 2, 0, 1, 0}, "the data is too short"},
    };
    for (const auto& row : cases) {
        const auto result = read_picture(row.file);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << row.what;
        EXPECT_EQ(std::get<std::string>(result).rfind(row.reason_start, 0), 0U)
            << row.what << ": " << std::get<std::string>(result);
    }
}

TEST(picture_writer, writes_the_header_and_the_first_length_bytes_the_reader_reads_back) {
    std::vector<std::byte> block(60, std::byte{0xAA});  // more than the length: the rest is left
    const bytes record = small_picture();
    for (std::size_t at = 7; at < record.size(); ++at) block[at - 7] = std::byte{record[at]};
    const auto file = picture_file_bytes(0x2345, 0x0056, 42, block);
    ASSERT_EQ(file.size(), 7U + 42U);
    const bytes written(reinterpret_cast<const std::uint8_t*>(file.data()),
                        reinterpret_cast<const std::uint8_t*>(file.data()) + file.size());
    EXPECT_EQ(bytes(written.begin(), written.begin() + 7),
              bytes({0xFD, 0x45, 0x23, 0x56, 0x00, 42, 0x00}));
    const auto result = read_picture(written);
    ASSERT_TRUE(std::holds_alternative<picture_contents>(result)) << std::get<std::string>(result);
    EXPECT_EQ(std::get<picture_contents>(result).pixels,
              std::get<picture_contents>(read_picture(record)).pixels);
}
