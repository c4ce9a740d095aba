// The checks, in the order they run (the first that holds decides):
//
//   RAR      "Rar!" 1A 07 00 (1.5-4.x) and the fixed part of a main block (type 73), or "Rar!" 1A
//   07
//            01 00 (5) and a main header with a good CRC-32 (crc:4 size:vint type:vint=1
//            flags:vint [extra-size:vint] [data-size:vint] archive-flags:vint ...); a later volume
//            when a 1.5-4.x archive's first file block has flag 0x01 (continued from the
//            previous volume) or a 5 archive's flags have 0x0002 (a volume number follows)
//   ZIP      "PK" 03 04 (a member, 30 bytes of header), "PK" 05 06 (an empty archive, 22 bytes)
//            or "PK" 07 08 (a split set's marker) at 0
//   ARJ      a main header at 0 with its id 60 EA and a good header CRC; a later volume when
//            its first member header has the extfile flag
//   LZH      a level 0-2 member header: "-" l h|z x "-" or "-pm" x "-" at offset 2, a level byte
//            of 0-2 at offset 20, and for levels 0 and 1 the header's byte sum at offset 1
//   ARC/PAK  1A at 0 and a chain of member headers (methods 1-11, names of printable bytes,
//            each member's data inside the file) to the end mark 1A 00 or the end of the file;
//            PAK when a member is crushed (10) or distilled (11) or records follow the end mark
//   DDI      DiskDupe 5 ("MSD Image Version 1 ") or 7 ("IM" ...) headers
//   FAT      a boot sector whose BPB and the image's size agree (or a DOS 1 disk's media byte
//            and one of its sizes)
//   HD-COPY  the track-map header's sanity checks
//   self-extracting programs ("MZ" at 0): a RAR marker, an ARJ main header or a ZIP member
//            further on; and any file whose first 64 KiB hold an LZH member header (LHA's
//            self-extracting .COM and .EXE files)
#include "machine/collection/format_detection.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "machine/extractors/arc/arc_header.h"
#include "machine/extractors/arj/arj_header.h"
#include "machine/extractors/crc.h"
#include "machine/extractors/disk_wrappers.h"
#include "machine/extractors/fat_image.h"
#include "machine/extractors/rar/rar_blocks.h"

namespace collection {
namespace {

using bytes = std::span<const std::uint8_t>;

bool starts_with(bytes file, std::string_view text, std::size_t at = 0) {
    return file.size() >= at + text.size() &&
           std::memcmp(file.data() + at, text.data(), text.size()) == 0;
}

std::uint16_t word_at(bytes file, std::size_t at) {
    return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
}

// A RAR 1.5-4.x archive's first file block continues a member of the volume before.
bool rar_later_volume(bytes file, std::size_t marker) {
    std::size_t at = marker + 7;
    for (int block = 0; block < 4 && at + 7 <= file.size(); ++block) {
        const std::uint8_t type = file[at + 2];
        const std::uint16_t flags = word_at(file, at + 3);
        const std::uint16_t size = word_at(file, at + 5);
        if (size < 7) return false;
        if (type == 0x74) return (flags & 0x01) != 0;
        std::uint64_t next = at + size;
        if ((flags & 0x8000) != 0 && at + 11 <= file.size()) {
            next += file[at + 7] | file[at + 8] << 8 | file[at + 9] << 16 |
                    std::uint32_t{file[at + 10]} << 24;
        }
        at = static_cast<std::size_t>(next);
    }
    return false;
}

// RAR 5's variable-length numbers: seven bits a byte, the lowest first, the top bit set in every
// byte but the last.
std::optional<std::uint64_t> vint_at(bytes file, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64 && at < file.size(); shift += 7) {
        const std::uint8_t byte = file[at++];
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
}

detected_format rar5_at(bytes file, std::size_t marker) {
    std::size_t at = marker + 8;
    if (at + 4 > file.size()) return detected_format::none;
    const std::uint32_t stored =
        file[at] | file[at + 1] << 8 | file[at + 2] << 16 | std::uint32_t{file[at + 3]} << 24;
    at += 4;
    const std::size_t size_at = at;
    const auto size = vint_at(file, at);
    if (!size || *size == 0 || *size > 0x200000 || at + *size > file.size())
        return detected_format::none;
    const std::size_t end = at + static_cast<std::size_t>(*size);
    if (extractors::crc32_update(0, file.subspan(size_at, end - size_at)) != stored)
        return detected_format::none;
    const auto type = vint_at(file, at);
    const auto flags = vint_at(file, at);
    if (!type || *type != 1 || !flags) return detected_format::none;
    if ((*flags & 0x01) != 0 && !vint_at(file, at)) return detected_format::none;
    if ((*flags & 0x02) != 0 && !vint_at(file, at)) return detected_format::none;
    const auto archive_flags = vint_at(file, at);
    if (!archive_flags || at > end) return detected_format::none;
    return (*archive_flags & 0x02) != 0 ? detected_format::volume : detected_format::rar;
}

detected_format rar_at(bytes file, std::size_t marker) {
    if (extractors::rar::starts_with_rar5_marker(file.subspan(marker)))
        return rar5_at(file, marker);
    // A block's fixed part behind the marker is enough: a damaged or missing main header is the
    // reader's to report.
    if (file.size() < marker + 14 || file[marker + 9] < 0x72 || file[marker + 9] > 0x7B)
        return detected_format::none;
    return rar_later_volume(file, marker) ? detected_format::volume : detected_format::rar;
}

bool zip_at(bytes file, std::size_t at) {
    return (starts_with(file, "PK\x03\x04", at) && file.size() >= at + 30) ||
           (starts_with(file, "PK\x05\x06", at) && file.size() >= at + 22) ||
           (starts_with(file, "PK\x07\x08", at) && file.size() >= at + 34);
}

// An ARJ main header at `at`; a later volume when the member after it continues one.
detected_format arj_at(bytes file, std::uint64_t at) {
    using extractors::arj::header_status;
    const auto main = extractors::arj::read_header(file, at);
    if (main.status != header_status::ok) return detected_format::none;
    const auto first = extractors::arj::read_header(file, main.header.data_offset);
    if (first.status == header_status::ok && (first.header.flags & extractors::arj::flag::extfile))
        return detected_format::volume;
    return detected_format::arj;
}

bool lzh_header(bytes file) {
    if (file.size() < 24) return false;
    const bool method = (starts_with(file, "-lh", 2) || starts_with(file, "-lz", 2) ||
                         starts_with(file, "-pm", 2)) &&
                        file[6] == '-';
    if (!method) return false;
    const std::uint8_t level = file[20];
    if (level > 2) return false;
    if (level == 2) return (file[0] | file[1] << 8) >= 26;
    const std::size_t size = file[0];
    if (size < 20 || file.size() < size + 2) return false;
    std::uint8_t sum = 0;
    for (std::size_t at = 2; at < size + 2; ++at) sum = static_cast<std::uint8_t>(sum + file[at]);
    return sum == file[1];
}

detected_format arc_or_pak(bytes file) {
    namespace arc = extractors::arc;
    if (file.empty() || file[0] != arc::header_mark) return detected_format::none;
    std::uint64_t at = 0;
    bool pak = false;
    int members = 0;
    while (at < file.size()) {
        const auto header = arc::parse_member_header(file.subspan(static_cast<std::size_t>(at)));
        if (!header) return members > 0 ? detected_format::arc : detected_format::none;
        if (header->method == 0) {
            if (members == 0) return detected_format::none;  // an empty archive is no evidence
            // PAK keeps records after its end mark.
            if (at + 2 < file.size()) pak = true;
            break;
        }
        if (header->method > 11) return detected_format::none;
        const bool printable = std::all_of(header->name.begin(), header->name.end(),
                                           [](unsigned char c) { return c >= 0x20 && c != 0x7F; });
        if (header->name.empty() || !printable) return detected_format::none;
        if (header->method >= 10) pak = true;
        at += 2 + arc::header_rest_size(header->method) + header->compressed_size;
        if (at > file.size()) return members > 0 ? detected_format::arc : detected_format::none;
        ++members;
    }
    return pak ? detected_format::pak : detected_format::arc;
}

// A self-extracting program: the archive behind it.
detected_format behind_program(bytes file) {
    if (!starts_with(file, "MZ")) return detected_format::none;
    if (const auto marker = extractors::rar::find_marker(file)) return rar_at(file, *marker);
    const auto arj = extractors::arj::find_header(file, 2);
    if (arj != extractors::arj::npos) return arj_at(file, arj);
    for (std::size_t at = 2; at + 30 <= file.size(); ++at) {
        if (file[at] == 'P' && starts_with(file, "PK\x03\x04", at)) return detected_format::zip;
    }
    return detected_format::none;
}

// An LZH member header somewhere in the first 64 KiB, as behind LHA's self-extractors.
bool lzh_inside(bytes file) {
    const std::size_t end = std::min<std::size_t>(file.size(), 64 * 1024);
    for (std::size_t at = 2; at + 7 <= end; ++at) {
        if (file[at] == '-' && file[at + 4] == '-' && lzh_header(file.subspan(at - 2))) return true;
    }
    return false;
}

}  // namespace

detected_format detect_format(bytes file) {
    if (starts_with(file, "Rar!\x1A\x07")) return rar_at(file, 0);
    if (zip_at(file, 0)) return detected_format::zip;
    if (starts_with(file, "\x60\xEA")) {
        if (const auto arj = arj_at(file, 0); arj != detected_format::none) return arj;
    }
    if (lzh_header(file)) return detected_format::lzh;
    if (const auto arc = arc_or_pak(file); arc != detected_format::none) return arc;
    if (extractors::looks_like_ddi(file)) return detected_format::ddi;
    if (extractors::fat_geometry_of(file)) return detected_format::fat;
    if (extractors::looks_like_hd_copy(file)) return detected_format::hd_copy;
    if (const auto behind = behind_program(file); behind != detected_format::none) return behind;
    return lzh_inside(file) ? detected_format::lzh : detected_format::none;
}

std::string_view format_name(detected_format format) {
    switch (format) {
        case detected_format::none:
            return "not an archive";
        case detected_format::volume:
            return "later volume";
        case detected_format::ddi:
            return "DDI";
        case detected_format::fat:
            return "FAT image";
        case detected_format::hd_copy:
            return "HD-COPY";
        case detected_format::zip:
            return "ZIP";
        case detected_format::arj:
            return "ARJ";
        case detected_format::lzh:
            return "LZH";
        case detected_format::rar:
            return "RAR";
        case detected_format::pak:
            return "PAK";
        case detected_format::arc:
            return "ARC";
    }
    return "not an archive";
}

}  // namespace collection
