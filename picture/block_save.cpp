// Writing the header and the block in one piece through the DOS file services, on the file
// number the picture writers keep for themselves.
#include "picture/block_save.h"

#include "picture/format/picture_file.h"
#include "platform/dos_files.h"
#include "platform/failure_report.h"

namespace {

constexpr int picture_file_number = 255;
constexpr std::uint16_t static_data_segment = capture_buffer_segment;
std::uint16_t current_segment = static_data_segment;

}  // namespace

void set_block_segment(std::uint16_t segment) {
    current_segment = segment;
}

void reset_block_segment() {
    current_segment = static_data_segment;
}

std::uint16_t block_segment() {
    return current_segment;
}

void block_save(std::string_view file_name, std::uint16_t offset, std::uint16_t length,
                std::span<const std::byte> block) {
    if (block.size() < length) stop_with_failure(illegal_function_call, "block_save");
    const auto bytes = picture_file_bytes(current_segment, offset, length, block);
    open_for_output(picture_file_number, file_name);
    write_bytes(picture_file_number, bytes);
    close_file(picture_file_number);
}
