// The block save on a temporary DOS machine: the 7-byte header, the length taken from the
// block, truncation of an older file, identical files from identical runs, and the failures.
#include "picture/block_save.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "picture/screen_capture.h"
#include "platform/graphics_screen.h"
#include "platform/testing/headless_checks.h"
#include "platform/testing/temporary_dos_machine.h"
#include "test_support/files.h"

namespace {

std::string header(std::uint16_t segment, std::uint16_t offset, std::uint16_t length) {
    return std::string{'\xFD',
                       static_cast<char>(segment & 0xFF),
                       static_cast<char>(segment >> 8),
                       static_cast<char>(offset & 0xFF),
                       static_cast<char>(offset >> 8),
                       static_cast<char>(length & 0xFF),
                       static_cast<char>(length >> 8)};
}

// The painter's save of a blank box, as a file.
std::string save_blank_painter_box(temporary_dos_machine& machine) {
    select_graphics_mode();
    fill_box(1, 1, 640, 480, 7);
    draw_box(1, 40, 240, 230, 1);
    static std::array<std::byte, 60004> buffer;
    buffer.fill(std::byte{0});
    capture_rectangle(1, 40, 240, 230, buffer);
    set_block_segment(capture_buffer_segment);
    block_save("vasb.usr", 0x0056, 30000, buffer);
    reset_block_segment();
    return test_support::read_file(machine.c_drive / "vasb.usr");
}

}  // namespace

TEST(block_save, writes_the_header_then_length_bytes_of_the_block) {
    temporary_dos_machine machine;
    const std::string file = save_blank_painter_box(machine);
    ASSERT_EQ(file.size(), 30007U);
    EXPECT_EQ(file.substr(0, 7), header(capture_buffer_segment, 0x0056, 30000));
    EXPECT_EQ(file.substr(7, 4), std::string("\xF0\x00\xBF\x00", 4));  // 240 x 191
    EXPECT_EQ(file.substr(7 + 22924), std::string(7076, '\0'));
    EXPECT_EQ(block_segment(), capture_buffer_segment);
}

TEST(block_save, identical_runs_write_identical_files) {
    std::string first;
    {
        temporary_dos_machine machine;
        first = save_blank_painter_box(machine);
    }
    temporary_dos_machine machine;
    EXPECT_EQ(save_blank_painter_box(machine), first);
}

TEST(block_save, an_older_longer_file_is_truncated) {
    temporary_dos_machine machine;
    test_support::write_file(machine.c_drive / "title.usr", std::string(5000, 'x'));
    const std::vector<std::byte> block(288, std::byte{0});
    block_save("TITLE.USR", 0, 288, block);
    const std::string file = test_support::read_file(machine.c_drive / "title.usr");
    EXPECT_EQ(file.size(), 295U);
    EXPECT_EQ(file.substr(0, 7), header(capture_buffer_segment, 0, 288));
    EXPECT_EQ(file.substr(7), std::string(288, '\0'));
}

TEST(block_save, failures_stop_the_program_and_write_nothing_elsewhere) {
    temporary_dos_machine machine;
    const std::vector<std::byte> block(10, std::byte{1});
    EXPECT_EQ(failure_of([&] { block_save("nosuchdir\\vasb.usr", 0x56, 10, block); }),
              "Path not found");
    EXPECT_EQ(failure_of([&] { block_save("vasb.usr", 0x56, 11, block); }),
              "Illegal function call");
    EXPECT_FALSE(std::filesystem::exists(machine.c_drive / "vasb.usr"));
}
