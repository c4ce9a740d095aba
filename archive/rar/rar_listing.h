// The first pass over a RAR 1.5-4.x archive: its blocks walked through every volume, giving
// the members (each with its packed parts in the volumes), the comments, and the problems met
// on the way, in archive order. Nothing is decoded here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/rar/rar13_blocks.h"
#include "archive/rar/rar_blocks.h"
#include "archive/rar/rar_volumes.h"

namespace archive::rar {

struct member_part {
    std::size_t volume = 0;
    std::uint64_t offset = 0;  // of the packed bytes in that volume
    std::uint64_t size = 0;
    std::uint32_t crc = 0;  // for a part that continues in the next volume: its packed bytes' CRC
    bool continues = false;
};

struct listed_member {
    file_header header;  // the last part's header: it holds the whole member's CRC
    std::vector<member_part> parts;
    std::string problem;  // why the member cannot be read whole (cut, missing volume, ...)
};

// A comment still packed; member_index is the member it belongs to, or -1 for the archive.
struct listed_comment {
    long member_index = -1;
    old_comment packed;  // old form (its packed span points into packed_bytes)
    std::vector<std::uint8_t> packed_bytes;
    bool new_form = false;  // a "CMT" sub-block: method and version from its header
    bool rar13 = false;     // of a RAR 1.3 archive: packed ones enciphered, none checked
    std::optional<std::uint32_t> text_crc32;  // the new form checks the whole CRC-32
};

struct listing_event {
    enum kind_t { member, comment, problem } kind = problem;
    std::size_t index = 0;  // into members or comments
    std::string text;       // for a problem
};

struct archive_listing {
    bool rar5 = false;     // a RAR 5 archive: not read here
    bool not_rar = false;  // no marker at all
    bool rar13 = false;    // RAR 1.3 or 1.4 ("RE~^"): members carry the 16-bit checksum
    std::uint16_t main_flags = 0;
    std::size_t volumes_read = 0;
    std::vector<listed_member> members;
    std::vector<listed_comment> comments;
    std::vector<listing_event> events;

    bool solid() const { return main_flags & main_solid; }
};

// The furthest into a file a leading self-extracting program may reach.
inline constexpr std::size_t most_leading_program = std::size_t{1} << 20;

archive_listing list_archive(volume_set& volumes);

}  // namespace archive::rar
