// Builders of the wrapper formats for tests and fuzz seeds: a raw 1.44M (or other) disk
// image put into DDI version 5 or 7, or compressed as HD-COPY, by their documented layouts.
#pragma once

#include <cstdint>
#include <string>

namespace extractors::testing {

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

// A track filter: leaves out the tracks that hold only zero bytes.
bool zero_track(const std::string& raw, int track, int track_bytes);
inline bool keep_every_track(const std::string&, int, int) {
    return false;
}

}  // namespace extractors::testing
