// CRC-16 over the reflected polynomial 0xA001, eight bytes per step: table k gives the effect
// of a byte followed by k zero bytes, so eight look-ups replace eight dependent steps.
#include "arc_crc16.h"

#include <array>

namespace extractors::arc {

namespace {

using crc_tables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr crc_tables make_crc16_tables() {
    crc_tables tables{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        tables[0][value] = static_cast<std::uint16_t>(crc);
    }
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned value = 0; value < 256; ++value) {
            std::uint16_t previous = tables[k - 1][value];
            tables[k][value] =
                static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    return tables;
}

constexpr crc_tables tables = make_crc16_tables();

}  // namespace

std::uint16_t update_crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left >= 8) {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word |= static_cast<std::uint64_t>(at[i]) << (8 * i);
        word ^= crc;
        crc = tables[7][word & 0xFF] ^ tables[6][(word >> 8) & 0xFF] ^
              tables[5][(word >> 16) & 0xFF] ^ tables[4][(word >> 24) & 0xFF] ^
              tables[3][(word >> 32) & 0xFF] ^ tables[2][(word >> 40) & 0xFF] ^
              tables[1][(word >> 48) & 0xFF] ^ tables[0][word >> 56];
        at += 8;
        left -= 8;
    }
    for (; left > 0; --left, ++at) crc = (crc >> 8) ^ tables[0][(crc ^ *at) & 0xFF];
    return crc;
}

}  // namespace extractors::arc
