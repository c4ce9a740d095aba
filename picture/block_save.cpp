// Writing the header and the block in one piece through the DOS file services, on the file
// number the picture writers keep for themselves.
#include "picture/block_save.h"

#include <vector>

#include "platform/dos_files.h"
#include "platform/failure_report.h"

namespace {

constexpr int picture_file_number = 255;
constexpr std::uint16_t static_data_segment = capture_buffer_segment;
std::uint16_t current_segment = static_data_segment;

void put_word(std::vector<std::byte>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::byte>(value & 0xFF));
    bytes.push_back(static_cast<std::byte>(value >> 8));
}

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
    std::vector<std::byte> bytes;
    bytes.reserve(7 + std::size_t{length});
    bytes.push_back(static_cast<std::byte>(block_marker));
    put_word(bytes, current_segment);
    put_word(bytes, offset);
    put_word(bytes, length);
    bytes.insert(bytes.end(), block.begin(), block.begin() + length);
    open_for_output(picture_file_number, file_name);
    write_bytes(picture_file_number, bytes);
    close_file(picture_file_number);
}
