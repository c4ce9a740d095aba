// VFAT long names on FAT disks: the long-name entries before a short (8.3) entry, put together
// and checked against it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace archive::fat {

class fat_long_name {
  public:
    // A long-name entry (attributes 0x0F), in the order the folder holds them.
    void add(std::span<const std::uint8_t> entry);
    // Anything else that breaks a run of long-name entries (a deleted entry, a label).
    void reset() { *this = fat_long_name(); }
    // The long name (UTF-8) of this short entry when the entries just before it check out:
    // sequence numbers from the one marked last down to 1 with none missing, every checksum
    // that of the short name, characters a long name may hold. Starts over either way.
    std::optional<std::string> take(std::span<const std::uint8_t> short_entry);

  private:
    bool active_ = false;
    bool broken_ = false;
    unsigned next_ = 0;  // the sequence number the next entry must carry
    std::uint8_t checksum_ = 0;
    std::vector<char16_t> units_;
};

// The checksum of an 8.3 name (its 11 bytes) that every long-name entry of it carries.
std::uint8_t short_name_checksum(std::span<const std::uint8_t> short_entry);

}  // namespace archive::fat
