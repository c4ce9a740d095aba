// CRC-32 (the reflected polynomial 0xEDB88320) as ARJ stores it for headers and members, computed
// eight bytes at a time so that checking a member costs little beside decoding it.
#pragma once

#include <cstdint>
#include <span>

namespace extractors::arj {

class crc32 {
  public:
    void update(std::span<const std::uint8_t> bytes);
    std::uint32_t value() const { return ~state_; }

  private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

}  // namespace extractors::arj
