// RAR 5 headers built by hand for the tests: variable-length numbers, 32-bit words, and a header
// as the archive holds it (its CRC-32 over the size and the body, the size, the body).
#pragma once

#include <cstdint>
#include <string>

#include "archive/decoding/crc.h"

namespace archive::test_helpers {

inline std::string vint(std::uint64_t value) {
    std::string out;
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out += static_cast<char>(byte);
    } while (value);
    return out;
}

inline std::string u32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
}

inline std::string rar5_header(const std::string& body) {
    const std::string sized = vint(body.size()) + body;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sized.data());
    return u32(archive::decoding::crc32_update(0, {bytes, sized.size()})) + sized;
}

}  // namespace archive::test_helpers
