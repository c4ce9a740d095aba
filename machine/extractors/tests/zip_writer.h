// A tiny writer of stored ZIP archives for tests: any name, any CRC, symlink entries; the
// hostile archives no well-behaved zip program would make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace extractors::testing {

struct zip_test_member {
    std::string name;
    std::string data;
    bool symlink = false;                   // Unix symlink entry; data is the link's target
    std::optional<std::uint32_t> crc = {};  // a wrong CRC when set
    std::uint8_t host = 3;                  // made-by host: 0 DOS, 3 Unix
};

std::string stored_zip(const std::vector<zip_test_member>& members);

}  // namespace extractors::testing
