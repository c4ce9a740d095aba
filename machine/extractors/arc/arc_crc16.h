// The CRC-16 that ARC and PAK store for every member: polynomial 0x8005 taken bit-reversed
// (0xA001), initial value 0, no final inversion.
#pragma once

#include <cstdint>
#include <span>

namespace extractors::arc {

// Continues a running CRC over more bytes; start from 0.
std::uint16_t update_crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);

}  // namespace extractors::arc
