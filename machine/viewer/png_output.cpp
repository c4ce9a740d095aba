// The PNG is written through libpng's simplified API as 8-bit RGB.
#include "machine/viewer/png_output.h"

#include <png.h>

#include <array>
#include <cstdint>
#include <vector>

namespace machine {
namespace {

constexpr std::array<std::uint32_t, 16> palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

std::string write_png(const picture_contents& picture, const std::string& path) {
    std::vector<png_byte> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (const std::uint8_t colour : picture.pixels) {
        const std::uint32_t value = palette[colour & 15];
        rgb.push_back(static_cast<png_byte>(value >> 16));
        rgb.push_back(static_cast<png_byte>(value >> 8));
        rgb.push_back(static_cast<png_byte>(value));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        std::string reason = image.message;
        png_image_free(&image);
        return reason.empty() ? "cannot write the PNG" : reason;
    }
    return {};
}

}  // namespace machine
