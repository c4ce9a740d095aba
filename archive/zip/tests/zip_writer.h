// A tiny writer of ZIP archives for tests: stored or deflated members (zlib), any name, any CRC,
// symlink entries, data descriptors, headers that disagree; the hostile archives no
// well-behaved zip program would make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace archive::test_helpers {

enum class data_descriptor { none, with_signature, bare };

struct zip_test_member {
    std::string name;
    std::string data;
    bool symlink = false;                   // Unix symlink entry; data is the link's target
    std::optional<std::uint32_t> crc = {};  // a wrong CRC when set
    std::uint8_t host = 3;                  // made-by host: 0 DOS, 3 Unix
    bool deflate = false;                   // method 8 (raw deflate by zlib), else stored
    // After the data, with flags bit 3 set and zeros for CRC and sizes in the local header.
    data_descriptor descriptor = data_descriptor::none;
    std::optional<std::uint32_t> descriptor_crc = {};       // the descriptor's CRC, when wrong
    std::optional<std::uint32_t> local_crc = {};            // the local header's CRC, when wrong
    std::optional<std::uint32_t> local_original_size = {};  // the local header's, when wrong
    std::optional<std::uint32_t> local_offset = {};  // where the directory says the header is
    std::size_t cut = 0;              // bytes of the compressed data left out (sizes follow)
    std::uint32_t claimed_extra = 0;  // bytes claimed in both compressed sizes beyond the data
    std::optional<std::uint32_t> unix_mode = {};  // the directory's Unix mode, type bits and all
};

// The members' directory entries stand in directory_order (indices into members) when given.
std::string hand_made_zip(const std::vector<zip_test_member>& members,
                          const std::vector<std::size_t>& directory_order = {});

}  // namespace archive::test_helpers
