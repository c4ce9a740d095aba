// Any bytes as a picture file: read_picture either refuses them with a reason or returns a
// picture whose pixels fit its width and height.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picture/format/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = read_picture({data, size});
    if (const auto* picture = std::get_if<picture_contents>(&result)) {
        if (picture->pixels.size() !=
            static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height)) {
            std::abort();
        }
        for (const std::uint8_t colour : picture->pixels) {
            if (colour > 15) std::abort();
        }
    }
    return 0;
}
