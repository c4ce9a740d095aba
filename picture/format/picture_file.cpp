// The picture file's grammar (words least significant byte first):
//   file    = marker:0xFD segment:u16 offset:u16 length:u16 data[length]
//   data    = width:u16 height:u16 rows[height] zero-bytes
//   row     = plane-row[4]                        ; plane 0, 1, 2, 3
//   plane-row = byte[ceil(width / 8)]             ; bit 7 of the first byte is the left pixel
#include "picture/format/picture_file.h"

namespace {

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void put_word(std::vector<std::byte>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::byte>(value & 0xFF));
    bytes.push_back(static_cast<std::byte>(value >> 8));
}

}  // namespace

std::uint64_t screen_image_record_size(std::uint64_t width, std::uint64_t height) {
    return 4 + 4 * ((width + 7) / 8) * height;
}

std::vector<std::byte> picture_file_bytes(std::uint16_t segment, std::uint16_t offset,
                                          std::uint16_t length, std::span<const std::byte> block) {
    std::vector<std::byte> bytes;
    bytes.reserve(picture_header_size + std::size_t{length});
    bytes.push_back(static_cast<std::byte>(block_marker));
    put_word(bytes, segment);
    put_word(bytes, offset);
    put_word(bytes, length);
    bytes.insert(bytes.end(), block.begin(), block.begin() + length);
    return bytes;
}

std::variant<picture_contents, std::string> read_picture(std::span<const std::uint8_t> file) {
    if (file.size() < picture_header_size) return std::string("shorter than the 7-byte header");
    if (file[0] != block_marker) return std::string("no picture file: the first byte is not 0xFD");
    picture_contents picture;
    picture.segment = word_at(file, 1);
    picture.offset = word_at(file, 3);
    picture.length = word_at(file, 5);
    if (file.size() - picture_header_size < picture.length) {
        return "cut short: the header promises " + std::to_string(picture.length) +
               " data bytes, the file holds " + std::to_string(file.size() - picture_header_size);
    }
    const auto data = file.subspan(picture_header_size, picture.length);
    if (data.size() < 4) return std::string("the data is too short for a screen image record");
    picture.width = word_at(data, 0);
    picture.height = word_at(data, 2);
    picture.plane_row_bytes = (picture.width + 7) / 8;
    picture.record_size = screen_image_record_size(picture.width, picture.height);
    if (picture.width == 0 || picture.height == 0) {
        return "an empty record (" + std::to_string(picture.width) + " x " +
               std::to_string(picture.height) + ")";
    }
    if (picture.record_size > data.size()) {
        return "the record of " + std::to_string(picture.width) + " x " +
               std::to_string(picture.height) + " needs " + std::to_string(picture.record_size) +
               " bytes, the data holds " + std::to_string(data.size());
    }
    picture.bytes_after_record = data.size() - picture.record_size;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    const std::size_t row_size = 4 * static_cast<std::size_t>(picture.plane_row_bytes);
    for (int y = 0; y < picture.height; ++y) {
        const auto row = data.subspan(4 + y * row_size, row_size);
        for (int x = 0; x < picture.width; ++x) {
            int colour = 0;
            for (int plane = 0; plane < 4; ++plane) {
                const std::uint8_t byte = row[plane * picture.plane_row_bytes + x / 8];
                colour |= ((byte >> (7 - x % 8)) & 1) << plane;
            }
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                static_cast<std::uint8_t>(colour);
        }
    }
    return picture;
}
