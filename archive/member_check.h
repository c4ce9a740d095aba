// Our own check of a member's decoded bytes against what its archive stores (a CRC-32, a
// BLAKE2sp hash), whatever the library that decoded them checked or skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace archive {

class member_check {
  public:
    virtual ~member_check() = default;
    // Every decoded byte, in order.
    virtual void update(std::span<const std::uint8_t> bytes) = 0;
    // Empty when the bytes match; otherwise the problem to report ("CRC error").
    virtual std::string verdict() const = 0;
};

// A member whose stored CRC-32 (ZIP, RAR) the bytes must have.
std::unique_ptr<member_check> crc32_member_check(std::uint32_t expected);
// A member that cannot be checked, for the reason given: it always fails with that reason.
std::unique_ptr<member_check> failing_member_check(std::string reason);

}  // namespace archive
