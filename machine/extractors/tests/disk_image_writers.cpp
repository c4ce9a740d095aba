// DDI and HD-COPY writers following the layouts the readers document (ddi_image.cpp,
// hd_copy_image.cpp).
#include "machine/extractors/tests/disk_image_writers.h"

#include <array>
#include <cstring>

namespace extractors::testing {
namespace {

void put(std::string& out, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool zero_track(const std::string& raw, int track, int track_bytes) {
    for (int i = 0; i < track_bytes; ++i)
        if (raw[static_cast<std::size_t>(track) * track_bytes + i] != 0) return false;
    return true;
}

std::string ddi_version5(const std::string& raw, const disk_shape& shape,
                         bool (*leave_out)(const std::string&, int, int)) {
    const int track_bytes = shape.sectors * 512;
    const int tracks = shape.cylinders * 2;
    std::string image(0x500, '\0');
    std::memcpy(image.data(), "MSD Image Version 1 \x1A", 21);
    image[21] = static_cast<char>(shape.ddi_type);
    image[0x43] = static_cast<char>(tracks);
    put(image, 0x44, 512, 2);  // block size
    std::uint32_t next_block = 0, last_start = 0;
    for (int t = 0; t < tracks; ++t) {
        const std::size_t entry = 0x48 + static_cast<std::size_t>(t) * 5;
        if (t > 0 && leave_out(raw, t, track_bytes)) {
            put(image, entry, last_start, 3);  // a start that does not increase: unwritten
            continue;
        }
        put(image, entry, next_block, 3);
        last_start = next_block;
        image += raw.substr(static_cast<std::size_t>(t) * track_bytes, track_bytes);
        next_block += track_bytes / 512;
    }
    return image;
}

std::string ddi_version7(const std::string& raw, const disk_shape& shape,
                         bool (*leave_out)(const std::string&, int, int)) {
    const int track_bytes = shape.sectors * 512;
    const int tracks = shape.cylinders * 2;
    std::string image(track_bytes, '\0');  // the header fills slot 0
    image[0] = 'I';
    image[1] = 'M';
    image[10] = static_cast<char>(shape.ddi_type);
    int slot = 1;
    for (int t = 0; t < tracks; ++t) {
        const std::size_t entry = 100 + static_cast<std::size_t>(t) * 6;
        if (leave_out(raw, t, track_bytes)) continue;
        image[entry] = 1;
        image[entry + 1] = static_cast<char>(slot++);
        image[entry + 5] = 1;
        image += raw.substr(static_cast<std::size_t>(t) * track_bytes, track_bytes);
    }
    return image;
}

std::string hd_copy(const std::string& raw, const disk_shape& shape, bool extended) {
    const int track_bytes = shape.sectors * 512;
    const int tracks = shape.cylinders * 2;
    std::string image;
    std::size_t map = 0;
    if (extended) {
        image.assign(0x10 + 168, '\0');
        image[0] = '\xFF';
        image[1] = 0x18;
        image[0x0E] = static_cast<char>(shape.cylinders - 1);
        image[0x0F] = static_cast<char>(shape.sectors);
        map = 0x10;
    } else {
        image.assign(166, '\0');
        image[0] = static_cast<char>(shape.cylinders - 1);
        image[1] = static_cast<char>(shape.sectors);
        map = 2;
    }
    for (int t = 0; t < tracks; ++t) {
        if (t >= 2 && zero_track(raw, t, track_bytes)) continue;
        image[map + t] = 1;
        const std::string track =
            raw.substr(static_cast<std::size_t>(t) * track_bytes, track_bytes);
        std::array<int, 256> counts{};
        for (unsigned char ch : track) ++counts[ch];
        int escape = 0;
        for (int v = 1; v < 256; ++v)
            if (counts[v] < counts[escape]) escape = v;
        std::string body(1, static_cast<char>(escape));
        for (std::size_t i = 0; i < track.size();) {
            std::size_t run = 1;
            while (i + run < track.size() && track[i + run] == track[i] && run < 255) ++run;
            if (run >= 4 || static_cast<unsigned char>(track[i]) == escape) {
                body += static_cast<char>(escape);
                body += track[i];
                body += static_cast<char>(run);
                i += run;
            } else {
                body += track[i++];
            }
        }
        std::string length(2, '\0');
        put(length, 0, static_cast<std::uint32_t>(body.size()), 2);
        image += length + body;
    }
    return image;
}

}  // namespace extractors::testing
