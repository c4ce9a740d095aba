// ZIP's central directory read by hand: every member's name, method, sizes, CRC-32, attributes
// and where its local header lies, an entry at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/decoding/archive_input.h"

namespace archive::zip {

struct zip_directory_entry {
    std::string name;                 // the stored bytes
    std::uint8_t made_by_host = 0;    // 0 DOS, 3 Unix, ... (the high byte of made-by)
    std::uint8_t version_needed = 0;  // to extract: 20 for 2.0 (the low byte of needed)
    // The UTF-8 name of the Info-ZIP Unicode path field (0x7075), when it is there and was
    // written for this very name (its CRC-32 matches the stored bytes).
    std::optional<std::string> unicode_path;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t original_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;  // a Unix mode in the high 16 bits, DOS bits below
    std::string comment;                    // the member's, as stored

    bool utf8_name() const { return (flags & 0x0800) != 0; }
    bool encrypted() const { return (flags & 0x0001) != 0; }
};

// Where the central directory starts (every offset it gives already moved by shift) and by how
// much its offsets are moved: bytes put before an archive whose offsets were not moved along.
struct zip_directory_place {
    std::uint64_t offset = 0;
    std::uint64_t shift = 0;
};
// Where the end record (or its ZIP64 form) says the directory starts; none when the archive has
// no end record.
std::optional<zip_directory_place> find_zip_directory(std::span<const std::uint8_t> archive);

// The central directory read entry by entry, in the order it gives them, through a window of
// the archive (or straight from its bytes when it is in memory), so that no more than one entry
// and the window are held whatever the number of entries.
class zip_directory_cursor {
  public:
    // window: how much is read at once; the cursor starts at the directory's first entry.
    zip_directory_cursor(const decoding::archive_input& archive, zip_directory_place place,
                         std::size_t window = std::size_t{256} << 10);
    // The entry at the cursor, the cursor moved past it; false, the cursor left where it was,
    // when no entry stands there whole (the directory's end).
    bool next(zip_directory_entry& entry);
    // Where the entry next() reads starts.
    std::uint64_t position() const { return at_; }
    void move_to(std::uint64_t position) { at_ = position; }

  private:
    // The bytes from offset on: at least need of them, or all up to the archive's end.
    std::span<const std::uint8_t> bytes_at(std::uint64_t offset, std::size_t need);

    const decoding::archive_input& archive_;
    std::uint64_t shift_;
    std::uint64_t at_;
    std::size_t window_size_;
    std::vector<std::uint8_t> window_;
    std::uint64_t window_at_ = 0;
    std::size_t window_filled_ = 0;
};

// Every entry of the central directory, as many as stand in order where the end record says
// it starts; none when the archive has no end record.
std::optional<std::vector<zip_directory_entry>> read_zip_directory(
    std::span<const std::uint8_t> archive);

// The directory entries found anywhere in an archive that has no end record (cut short in or
// before its directory): every place that holds a whole entry naming a local header of its own
// name before it.
std::vector<zip_directory_entry> find_zip_directory_entries(std::span<const std::uint8_t> archive);

// What the end record says of the archive as a whole.
struct zip_end_record {
    std::uint32_t disk = 0;            // this part's number in a split set (0: not split)
    std::uint32_t directory_disk = 0;  // the part the central directory starts on
    std::uint64_t entries = 0;         // entries in the whole directory
    std::string comment{};             // the archive's, as stored
};
// The end record, searched back from the end, with the ZIP64 end record's values when a ZIP64
// locator stands before it; none when there is none.
std::optional<zip_end_record> read_zip_end_record(std::span<const std::uint8_t> archive);

}  // namespace archive::zip
