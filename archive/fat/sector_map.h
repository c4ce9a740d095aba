// The sectors a track-by-track floppy image (IMD, TD0) stores, gathered in the order the image
// holds them and laid out as the raw disk they stand for: cylinder by cylinder, head by head,
// sectors in the order of their numbers whatever interleave the image kept. A sector the image
// lacks, or stores as unreadable, is lost in the disk and named in the problem.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/fat/disk_wrappers.h"

namespace archive::fat {

// The most sector bytes an image may hold: a 2.88 MB floppy and a little more.
inline constexpr std::uint64_t floppy_bytes_limit = std::uint64_t{3} << 20;
// The most bytes of an image a reader walks: a floppy's sectors and its headers, with room to
// spare. An image that goes on further is no floppy's, however few sectors it claims, and so a
// reader never touches more of a file than this.
inline constexpr std::uint64_t floppy_image_limit = floppy_bytes_limit + (std::uint64_t{1} << 20);
inline constexpr char beyond_a_floppy[] = "goes on past what any floppy's image holds";

class sector_map {
  public:
    // A sector with its bytes (size of them).
    void add_data(unsigned cylinder, unsigned head, unsigned id,
                  std::span<const std::uint8_t> data);
    // A sector of size bytes all equal to fill.
    void add_fill(unsigned cylinder, unsigned head, unsigned id, std::uint32_t size,
                  std::uint8_t fill);
    // A sector whose data the image does not hold, or holds as unreadable: why says which.
    void add_lost(unsigned cylinder, unsigned head, unsigned id, std::uint32_t size,
                  std::string_view why);
    // Bytes of sector data held so far; adding stops mattering once it passes the limit.
    std::uint64_t bytes() const { return declared_; }
    bool too_large() const { return declared_ > floppy_bytes_limit; }
    std::size_t count() const { return sectors_.size(); }

    // The disk; its problem names the sectors lost (format names the image in it). Its sector
    // size is the one most sectors have, its sector numbers the range most tracks have; sectors
    // of another size, or numbered outside that range, are left out and counted in notes.
    unwrap_result build(std::string_view format) const;

  private:
    enum class kind : std::uint8_t { data, fill, lost };
    struct sector {
        std::uint8_t cylinder, head, id;
        kind what;
        std::uint8_t fill;
        std::uint32_t size;
        std::size_t at;  // data: where its bytes lie in pool_; lost: its reason in reasons_
    };
    void add(const sector& s);

    std::vector<sector> sectors_;
    std::vector<std::uint8_t> pool_;
    std::vector<std::string> reasons_;
    std::uint64_t declared_ = 0;
};

// A comment or header line an image stores, as a note shows it: control characters as blanks,
// trailing blanks dropped.
std::string printable(std::span<const std::uint8_t> text);

}  // namespace archive::fat
