// The screen image record against hand-computed bytes: the painter's box one bit into a byte,
// the title maker's 1- and 65-pixel strips, corners in either order and a buffer too small.
#include "picture/screen_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/graphics_screen.h"
#include "platform/testing/headless.h"

namespace {

std::vector<std::byte> buffer_of(std::size_t size) {
    return std::vector<std::byte>(size, std::byte{0});
}

int byte_at(const std::vector<std::byte>& buffer, std::size_t at) {
    return std::to_integer<int>(buffer[at]);
}

int word_at(const std::vector<std::byte>& buffer, std::size_t at) {
    return byte_at(buffer, at) | byte_at(buffer, at + 1) << 8;
}

// The plane row of pixel row `row` (from the record's top) in a record of P bytes per plane row.
std::vector<int> plane_row(const std::vector<std::byte>& buffer, int row_bytes, int row,
                           int plane) {
    std::vector<int> bytes;
    const std::size_t start = 4 + static_cast<std::size_t>((4 * row + plane) * row_bytes);
    for (int i = 0; i < row_bytes; ++i) bytes.push_back(byte_at(buffer, start + i));
    return bytes;
}

std::vector<int> repeated(int count, int value) {
    return std::vector<int>(count, value);
}

}  // namespace

TEST(screen_capture, blank_painter_box_gives_outline_colour_1_inside_colour_7) {
    start_headless({});
    select_graphics_mode();
    fill_box(1, 1, 640, 480, 7);
    draw_box(1, 40, 240, 230, 1);
    auto buffer = buffer_of(60004);
    capture_rectangle(1, 40, 240, 230, buffer);
    EXPECT_EQ(word_at(buffer, 0), 240);
    EXPECT_EQ(word_at(buffer, 2), 191);
    EXPECT_EQ(screen_image_record_size(1, 40, 240, 230), 22924U);

    // Top and bottom rows: all colour 1, plane 0 alone.
    for (const int row : {0, 190}) {
        EXPECT_EQ(plane_row(buffer, 30, row, 0), repeated(30, 0xFF));
        for (const int plane : {1, 2, 3})
            EXPECT_EQ(plane_row(buffer, 30, row, plane), repeated(30, 0));
    }
    // A row inside: colour 1 at both ends, colour 7 (planes 0, 1, 2) between, nothing masked.
    std::vector<int> inside = repeated(30, 0xFF);
    inside.front() = 0x7F;
    inside.back() = 0xFE;
    EXPECT_EQ(plane_row(buffer, 30, 100, 0), repeated(30, 0xFF));
    EXPECT_EQ(plane_row(buffer, 30, 100, 1), inside);
    EXPECT_EQ(plane_row(buffer, 30, 100, 2), inside);
    EXPECT_EQ(plane_row(buffer, 30, 100, 3), repeated(30, 0));
    // Nothing after the record.
    for (std::size_t at = 22924; at < buffer.size(); ++at) ASSERT_EQ(byte_at(buffer, at), 0);
}

TEST(screen_capture, a_left_edge_one_bit_into_a_byte_joins_two_screen_bytes) {
    start_headless({});
    select_graphics_mode();
    // Pixels 8 and 9 (the last bit of the first record byte and the first of the second) and
    // pixel 240 (the last bit of the row).
    fill_box(8, 60, 8, 60, 8);
    fill_box(9, 60, 9, 60, 3);
    fill_box(240, 60, 240, 60, 15);
    auto buffer = buffer_of(60004);
    capture_rectangle(1, 40, 240, 230, buffer);
    const int row = 20;
    EXPECT_EQ(plane_row(buffer, 30, row, 3)[0], 0x01);
    EXPECT_EQ(plane_row(buffer, 30, row, 0)[1], 0x80);
    EXPECT_EQ(plane_row(buffer, 30, row, 1)[1], 0x80);
    EXPECT_EQ(plane_row(buffer, 30, row, 2)[1], 0x00);
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(plane_row(buffer, 30, row, plane)[29], 0x01);
}

TEST(screen_capture, strips_of_1_and_65_pixels_mask_the_bits_past_the_width) {
    struct strip_case {
        int right;      // the rectangle is (0,0)-(right,16)
        int row_bytes;  // P
        std::uint64_t record_size;
        int last_byte;  // of a full row of colour 15
    };
    for (const auto& row : {strip_case{0, 1, 72, 0x80}, strip_case{64, 9, 616, 0x80},
                            strip_case{7, 1, 72, 0xFF}, strip_case{8, 2, 140, 0x80}}) {
        start_headless({});
        select_graphics_mode();
        fill_box(0, 0, 639, 16, 15);
        auto buffer = buffer_of(4 * row.record_size);
        capture_rectangle(0, 0, row.right, 16, buffer);
        EXPECT_EQ(screen_image_record_size(0, 0, row.right, 16), row.record_size);
        EXPECT_EQ(word_at(buffer, 0), row.right + 1);
        EXPECT_EQ(word_at(buffer, 2), 17);
        for (int pixel_row = 0; pixel_row < 17; ++pixel_row) {
            for (int plane = 0; plane < 4; ++plane) {
                std::vector<int> expected = repeated(row.row_bytes, 0xFF);
                expected.back() = row.last_byte;
                ASSERT_EQ(plane_row(buffer, row.row_bytes, pixel_row, plane), expected)
                    << "right " << row.right << " row " << pixel_row << " plane " << plane;
            }
        }
        for (std::size_t at = row.record_size; at < buffer.size(); ++at) {
            ASSERT_EQ(byte_at(buffer, at), 0);
        }
    }
}

TEST(screen_capture, corners_in_any_order_give_the_same_record) {
    start_headless({});
    select_graphics_mode();
    draw_line(10, 10, 60, 35, 12);
    draw_line(10, 35, 60, 10, 5);
    auto forward = buffer_of(1000);
    capture_rectangle(13, 9, 58, 30, forward);
    for (const auto& [x1, y1, x2, y2] :
         std::vector<std::array<int, 4>>{{58, 30, 13, 9}, {13, 30, 58, 9}, {58, 9, 13, 30}}) {
        auto other = buffer_of(1000);
        capture_rectangle(x1, y1, x2, y2, other);
        EXPECT_EQ(other, forward) << x1 << "," << y1 << "," << x2 << "," << y2;
    }
}

TEST(screen_capture, a_buffer_shorter_than_the_record_is_an_illegal_function_call) {
    start_headless({});
    select_graphics_mode();
    auto buffer = buffer_of(71);  // the 1 x 17 strip needs 72
    try {
        capture_rectangle(0, 0, 0, 16, buffer);
        FAIL() << "no failure";
    } catch (const program_ended& ended) {
        EXPECT_EQ(ended.failure_message, "Illegal function call");
    }
    for (const auto byte : buffer) ASSERT_EQ(std::to_integer<int>(byte), 0);
    // A rectangle far bigger than the screen is measured without overflow.
    EXPECT_EQ(screen_image_record_size(-2000000000, 0, 2000000000, 0),
              4 + 4 * ((4000000001ULL + 7) / 8));
}

TEST(screen_capture, pixels_off_the_screen_are_colour_0) {
    start_headless({});
    select_graphics_mode();
    fill_box(0, 0, 639, 479, 15);
    auto buffer = buffer_of(100);
    capture_rectangle(636, 478, 643, 481, buffer);  // 8 x 4, half of it off the screen
    EXPECT_EQ(plane_row(buffer, 1, 0, 0)[0], 0xF0);
    EXPECT_EQ(plane_row(buffer, 1, 1, 3)[0], 0xF0);
    EXPECT_EQ(plane_row(buffer, 1, 2, 0)[0], 0x00);
    auto left = buffer_of(100);
    capture_rectangle(-3, 0, 4, 0, left);
    EXPECT_EQ(plane_row(left, 1, 0, 0)[0], 0x1F);
}
