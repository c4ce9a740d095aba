// What the CD-ROM file systems share: the image's 2,048-byte sectors (of an image of them or of a
// raw dump), and the walk of a folder tree whose records a file system reads its own way (ISO
// 9660 and High Sierra differ in a few offsets, ISO 9660 adds Joliet and Rock Ridge names). The
// walk reads one folder at a time, a sector at a time, and keeps only the folders it has read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// One folder record as its file system reads it.
struct folder_record {
    std::uint64_t extent = 0;  // in blocks, after any extended attribute blocks
    std::uint64_t size = 0;
    std::uint8_t flags = 0;  // 0x02 a folder, 0x04 an associated file, 0x80 more extents follow
    bool interleaved = false;
    bool self_or_parent = false;
    std::optional<std::int64_t> time;  // seconds since 1970
    std::string name;                  // the version and a typeless name's '.' cut off
    std::string stored_name;           // the record's own name when `name` is another one
    bool symbolic_link = false;
    bool special_file = false;  // a device, a pipe, a socket
    bool compressed = false;    // its data zisofs-compressed (Rock Ridge's ZF)
    bool relocated = false;     // a folder moved here whose place is elsewhere: passed over
    std::optional<std::uint64_t> child_link;  // a folder moved away: the block it stands at
};

// How one file system reads a record: the bytes from its length byte to its end. Nothing when
// they do not hold one.
class record_reader {
  public:
    virtual ~record_reader() = default;
    virtual std::optional<folder_record> read(std::span<const std::uint8_t> record) const = 0;
};

struct walk_settings {
    std::uint64_t block = sector_bytes;          // the file system's block
    bool joins_extents = true;                   // files of several extents read whole, or refused
    bool hides_empty_relocation_folder = false;  // Rock Ridge's "rr_moved" left out when empty
    bool stored_names_known = true;              // false: the names are converted (Joliet's UCS-2)
};

// Every folder and file under the root folder (its record) to the output; damage to the report.
void walk_folders(const user_data& image, const record_reader& reader, const folder_record& root,
                  const walk_settings& settings, member_output& output, extraction_report& report);

// Little-endian halves of the "both-endian" numbers.
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace archive::cd
