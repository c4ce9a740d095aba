// A writer of High Sierra images for the tests (no program on Debian writes the format): the
// descriptors at sector 16, every folder's records (padded to the next sector where one would
// cross a sector's end), then each file's data from a sector of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace archive::cd::testing {

struct hs_entry {
    std::string path;  // '/' between folders; a folder's without contents
    std::string contents;
    bool folder = false;
    std::array<std::uint8_t, 6> date = {94, 5, 17, 13, 45, 30};  // 1994-05-17 13:45:30
};

struct hs_image {
    std::string bytes;
    // Where the writer put each entry (its path) and each folder's records: the byte offsets
    // of their records in the image, for tests that damage them.
    std::vector<std::pair<std::string, std::size_t>> records;
};

hs_image high_sierra_image(const std::vector<hs_entry>& entries,
                           const std::string& volume = "SHAREWARE");

// The image's 2,048-byte sectors as a raw dump of 2,352-byte ones (sync, header, user data and
// zeros for EDC and ECC), mode 1 or mode 2 form 1.
std::string raw_dump(const std::string& image, int mode);

}  // namespace archive::cd::testing
