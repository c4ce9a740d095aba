// The PNG is written through libpng's simplified API as 8-bit RGB.
#include "host_tools/usrview/png_output.h"

#include <png.h>

#include <array>
#include <cstdint>
#include <vector>

namespace usrview {
namespace {

constexpr std::array<std::uint32_t, 16> palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

std::string write_png(const picture_contents& picture, const std::string& path, int scale) {
    const std::size_t width = picture.width;
    const std::size_t height = picture.height;
    std::vector<png_byte> rgb;
    rgb.reserve(picture.pixels.size() * 3 * static_cast<std::size_t>(scale * scale));
    std::vector<png_byte> row;
    for (std::size_t y = 0; y < height; ++y) {
        row.clear();
        for (std::size_t x = 0; x < width && y * width + x < picture.pixels.size(); ++x) {
            const std::uint32_t value = palette[picture.pixels[y * width + x] & 15];
            for (int copy = 0; copy < scale; ++copy) {
                row.push_back(static_cast<png_byte>(value >> 16));
                row.push_back(static_cast<png_byte>(value >> 8));
                row.push_back(static_cast<png_byte>(value));
            }
        }
        for (int copy = 0; copy < scale; ++copy) rgb.insert(rgb.end(), row.begin(), row.end());
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width * static_cast<std::size_t>(scale));
    image.height = static_cast<png_uint_32>(height * static_cast<std::size_t>(scale));
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        std::string reason = image.message;
        png_image_free(&image);
        return reason.empty() ? "cannot write the PNG" : reason;
    }
    return {};
}

}  // namespace usrview
