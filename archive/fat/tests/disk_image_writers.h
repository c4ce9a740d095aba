// Builders of the wrapper formats for tests and fuzz seeds: a raw 1.44M (or other) disk
// image put into DDI version 5 or 7, compressed as HD-COPY, or laid out track by track as an
// ImageDisk (IMD) image, by their documented layouts.
#pragma once

#include <cstdint>
#include <string>

namespace archive::test_helpers {

// A raw disk of cylinders x 2 heads x sectors: which tracks to leave out (absent or
// unwritten) is chosen by leave_out(track), track = cylinder * 2 + head.
struct disk_shape {
    int cylinders = 80;
    int sectors = 18;
    std::uint8_t ddi_type = 4;
};

std::string ddi_version5(const std::string& raw, const disk_shape& shape,
                         bool (*leave_out)(const std::string& raw, int track, int track_bytes));
std::string ddi_version7(const std::string& raw, const disk_shape& shape,
                         bool (*leave_out)(const std::string& raw, int track, int track_bytes));
std::string hd_copy(const std::string& raw, const disk_shape& shape, bool extended);

// An IMD image of a raw disk of cylinders x heads x sectors of sector_size bytes, each
// track's sectors stored in the order an interleave of `interleave` gives; record(cylinder,
// head, sector number) picks each sector's record type: 1 data (or 2, a fill, when the sector
// is one byte repeated), 0 unavailable, 3-8 the other types (a fill type is written as data
// when the sector is not one byte repeated).
struct imd_shape {
    int cylinders = 80, heads = 2, sectors = 18, sector_size = 512, interleave = 1;
};
std::string imd_image(const std::string& raw, const imd_shape& shape,
                      int (*record)(int cylinder, int head, int sector));
inline int plain_record(int, int, int) {
    return 1;
}

// A TD0 image with TeleDisk's advanced compression ("td") made of a normal one ("TD"): the
// same header under the other signature (its CRC made anew), everything after it compressed
// by the LZSS and adaptive Huffman coding the reader documents (td0_image.cpp).
std::string td0_advanced(const std::string& normal);

// A track filter: leaves out the tracks that hold only zero bytes.
bool zero_track(const std::string& raw, int track, int track_bytes);
inline bool keep_every_track(const std::string&, int, int) {
    return false;
}

}  // namespace archive::test_helpers
