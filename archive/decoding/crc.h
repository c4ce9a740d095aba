// The checksums archives store for their members: CRC-32 (ZIP, ARJ, RAR), CRC-16 (LZH, ARC), the
// CCITT CRC-16 (LBR) and RAR 1.3's 16-bit sum.
#pragma once

#include <cstdint>
#include <span>

namespace archive::decoding {

// CRC-32 with the reflected polynomial 0xEDB88320; pass the previous value to continue.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);
// CRC-16 with the reflected polynomial 0xA001 (the "ARC" / IBM CRC), starting at 0.
std::uint16_t crc16_update(std::uint16_t crc, std::span<const std::uint8_t> bytes);
// CRC-16 with the polynomial 0x1021 taken most significant bit first, starting at 0 (XMODEM's,
// the CRC of LBR libraries).
std::uint16_t crc16_ccitt_update(std::uint16_t crc, std::span<const std::uint8_t> bytes);
// RAR 1.3 and 1.4's checksum, starting at 0: each byte added, the 16-bit sum then rotated left
// by one bit.
std::uint16_t rar13_checksum_update(std::uint16_t sum, std::span<const std::uint8_t> bytes);

}  // namespace archive::decoding
