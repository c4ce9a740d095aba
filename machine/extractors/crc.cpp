// Table-driven CRC-32 and CRC-16, one table each, built once.
#include "crc.h"

#include <array>

namespace extractors {
namespace {

template <typename T, T polynomial>
constexpr std::array<T, 256> crc_table() {
    std::array<T, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        T c = static_cast<T>(n);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<T>(polynomial ^ (c >> 1)) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto crc32_table = crc_table<std::uint32_t, 0xEDB88320u>();
constexpr auto crc16_table = crc_table<std::uint16_t, 0xA001>();

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    crc = ~crc;
    for (std::uint8_t byte : bytes) crc = crc32_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint16_t crc16_update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>(crc16_table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
    return crc;
}

}  // namespace extractors
