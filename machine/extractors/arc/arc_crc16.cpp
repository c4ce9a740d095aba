// Table-driven CRC-16 over the reflected polynomial 0xA001, one table look-up per byte.
#include "arc_crc16.h"

#include <array>

namespace extractors::arc {

namespace {

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[value] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto crc16_table = make_crc16_table();

}  // namespace

std::uint16_t update_crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) crc = (crc >> 8) ^ crc16_table[(crc ^ byte) & 0xFF];
    return crc;
}

}  // namespace extractors::arc
