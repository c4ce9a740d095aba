// The checksums archives store for their members: CRC-32 (ZIP, ARJ, RAR) and CRC-16 (LZH, ARC).
#pragma once

#include <cstdint>
#include <span>

namespace extractors {

// CRC-32 with the reflected polynomial 0xEDB88320; pass the previous value to continue.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);
// CRC-16 with the reflected polynomial 0xA001 (the "ARC" / IBM CRC), starting at 0.
std::uint16_t crc16_update(std::uint16_t crc, std::span<const std::uint8_t> bytes);

}  // namespace extractors
