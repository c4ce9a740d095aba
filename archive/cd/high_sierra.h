// High Sierra file systems, ISO 9660's forerunner on the CD-ROMs of 1986-1988: our own reader
// (libarchive reads ISO 9660 alone). The image's 2,048-byte sectors come from a user_data view,
// of an image of those sectors or of a raw dump's 2,352-byte ones.
#pragma once

#include <cstdint>
#include <span>

#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"

namespace archive::cd {

inline constexpr std::uint64_t sector_bytes = 2048;
inline constexpr std::uint64_t raw_sector_bytes = 2352;

// The user data of an image's sectors, read at any offset: a 2,048-byte sector image from
// `first` on, or a raw dump whose sectors each hold theirs after a header (mode 1) or a
// subheader too (mode 2 form 1).
class user_data {
  public:
    user_data(const decoding::archive_input& file, std::uint64_t first, bool raw);
    std::uint64_t size() const { return size_; }
    // Up to out.size() bytes at offset; fewer only at the end; nothing when the host fails.
    std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

  private:
    const decoding::archive_input& file_;
    std::uint64_t first_;
    bool raw_;
    std::uint64_t size_;
};

// A volume descriptor of High Sierra at `at`: its sector's number (8 bytes), its type, "CDROM"
// and version 1.
bool high_sierra_descriptor_at(std::span<const std::uint8_t> bytes, std::uint64_t at);

// Every folder and file of the file system to the output; damage to the report.
void read_high_sierra(const user_data& image, member_output& output, extraction_report& report);

}  // namespace archive::cd
