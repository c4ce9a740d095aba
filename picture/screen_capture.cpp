// The capture reads the planes a row at a time from the byte that holds the left edge and shifts
// the bits left so that the edge pixel becomes bit 7; the bits past the width are cleared.
#include "picture/screen_capture.h"

#include <algorithm>
#include <cstdlib>

#include "picture/format/picture_file.h"
#include "platform/failure_report.h"
#include "platform/graphics_screen.h"

namespace {

void put_word(std::span<std::byte> buffer, std::size_t at, std::uint32_t value) {
    buffer[at] = static_cast<std::byte>(value & 0xFF);
    buffer[at + 1] = static_cast<std::byte>((value >> 8) & 0xFF);
}

// floor division, so that a left edge off the screen still finds its byte and bit
int floor_divide(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace

std::uint64_t screen_image_record_size(int x1, int y1, int x2, int y2) {
    const std::uint64_t width = static_cast<std::uint64_t>(std::llabs(std::int64_t{x2} - x1)) + 1;
    const std::uint64_t height = static_cast<std::uint64_t>(std::llabs(std::int64_t{y2} - y1)) + 1;
    return screen_image_record_size(width, height);
}

void capture_rectangle(int x1, int y1, int x2, int y2, std::span<std::byte> buffer) {
    if (screen_image_record_size(x1, y1, x2, y2) > buffer.size()) {
        stop_with_failure(illegal_function_call, "capture_rectangle");
    }
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    const int width = std::abs(x2 - x1) + 1;
    const int height = std::abs(y2 - y1) + 1;
    const int row_bytes = (width + 7) / 8;
    const int first_byte = floor_divide(left, 8);
    const int shift = left - 8 * first_byte;
    const auto last_mask = static_cast<std::uint8_t>(0xFF << ((8 - width % 8) % 8));

    put_word(buffer, 0, static_cast<std::uint32_t>(width));
    put_word(buffer, 2, static_cast<std::uint32_t>(height));
    std::size_t at = 4;
    for (int y = top; y < top + height; ++y) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int i = 0; i < row_bytes; ++i) {
                const unsigned high = read_plane_byte(plane, y, first_byte + i);
                const unsigned low = shift == 0 ? 0 : read_plane_byte(plane, y, first_byte + i + 1);
                auto byte = static_cast<std::uint8_t>((high << shift) | (low >> (8 - shift)));
                if (i == row_bytes - 1) byte &= last_mask;
                buffer[at++] = static_cast<std::byte>(byte);
            }
        }
    }
}
