// Every format's archives cut at each of their header boundaries and run through the tool as ZOKI
// runs it: a cut may end with exit code 0 only when every member of the whole archive came out.
// The one exception is a cut exactly where a member starts, in an archive whose writer need not
// close it with an end mark (RAR 1.5 and 2.0, and any archive that has none: then the cut is a
// whole archive of fewer members), or, where the end mark is optional but usual (LZH), when
// the report says the archive ends without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "archive/cpm/crunched_header.h"
#include "archive/cpm/lbr_directory.h"
#include "archive/cpm/squeezed_header.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

std::uint32_t le16(const std::string& d, std::uint64_t at) {
    return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8;
}

std::uint32_t le32(const std::string& d, std::uint64_t at) {
    return le16(d, at) | le16(d, at + 2) << 16;
}

std::uint8_t byte_at(const std::string& d, std::uint64_t at) {
    return static_cast<std::uint8_t>(d[at]);
}

// One header of an archive: its bytes [start, end); `member` when a member starts with it (a
// cut at its start is a cut between members), the end mark included.
struct header_span {
    std::uint64_t start, end;
    bool member;
};

struct archive_layout {
    std::vector<header_span> headers;
    bool end_mark = false;  // the archive closes with an end mark its writer always writes
};

// Each walker follows its format's grammar from the first byte; nothing when the archive is of
// a shape it does not follow (a self-extractor, a volume of a set ...): it is then not swept.
using walker = std::function<std::optional<archive_layout>(const std::string&)>;

// 0x1A method name[13] size:u32 date:u16 time:u16 crc:u16 [original:u32]; 0x1A 0x00 ends.
std::optional<archive_layout> arc_layout(const std::string& d) {
    archive_layout layout;
    for (std::uint64_t at = 0;;) {
        if (at + 2 > d.size() || byte_at(d, at) != 0x1A) return std::nullopt;
        if (byte_at(d, at + 1) == 0) {
            layout.headers.push_back({at, at + 2, true});
            layout.end_mark = true;
            return layout;
        }
        const std::uint64_t size = byte_at(d, at + 1) == 1 ? 25 : 29;
        if (at + size > d.size()) return std::nullopt;
        layout.headers.push_back({at, at + size, true});
        at += size + le32(d, at + 15);
    }
}

// 0x60 0xEA size:u16 basic[size] crc:u32 { ext:u16 data crc:u32 } 0:u16, the main header first;
// a file header's data (compressed size at 12 in the basic header) follows it; size 0 ends.
std::optional<archive_layout> arj_layout(const std::string& d) {
    archive_layout layout;
    for (std::uint64_t at = 0;;) {
        if (at + 4 > d.size() || byte_at(d, at) != 0x60 || byte_at(d, at + 1) != 0xEA)
            return std::nullopt;
        const std::uint64_t basic = le16(d, at + 2);
        if (basic == 0) {
            layout.headers.push_back({at, at + 4, true});
            layout.end_mark = true;
            return layout;
        }
        std::uint64_t end = at + 4 + basic + 4;
        for (;;) {
            if (end + 2 > d.size()) return std::nullopt;
            const std::uint64_t extended = le16(d, end);
            end += 2;
            if (extended == 0) break;
            end += extended + 4;
        }
        const bool main_header = at == 0;
        layout.headers.push_back({at, end, !main_header});
        at = end + (main_header ? 0 : le32(d, at + 4 + 12));
    }
}

// header (levels 0 and 1: size:u8 at 0; level 2: size:u16; level at 20; compressed size at 7,
// level 1's extended headers counted in it) data; a 0 byte ends, or the file's end.
std::optional<archive_layout> lzh_layout(const std::string& d) {
    archive_layout layout;
    if (d.size() < 7 || d[2] != '-' || d[6] != '-') return std::nullopt;
    for (std::uint64_t at = 0;;) {
        if (at == d.size()) return layout;
        if (byte_at(d, at) == 0) {
            layout.headers.push_back({at, at + 1, true});
            layout.end_mark = true;
            return layout;
        }
        if (at + 22 > d.size()) return std::nullopt;
        std::uint64_t size = 0;
        switch (byte_at(d, at + 20)) {
            case 0:
            case 1:
                size = byte_at(d, at) + 2u;
                break;
            case 2:
                size = le16(d, at);
                break;
            default:
                return std::nullopt;
        }
        layout.headers.push_back({at, at + size, true});
        at += size + le32(d, at + 7);
    }
}

// local headers ... central directory ... end record; each directory entry names its member's
// local header (30 bytes, its name and extra field): read from the end record back.
std::optional<archive_layout> zip_layout(const std::string& d) {
    const auto end = d.rfind("PK\x05\x06");
    if (end == std::string::npos || end + 22 > d.size()) return std::nullopt;
    const std::uint64_t entries = le16(d, end + 10), directory = le32(d, end + 16);
    if (directory + le32(d, end + 12) != end) return std::nullopt;  // moved or ZIP64
    archive_layout layout;
    std::uint64_t at = directory;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (at + 46 > end || d.compare(at, 4, "PK\x01\x02") != 0) return std::nullopt;
        const std::uint64_t local = le32(d, at + 42);
        if (local + 30 > d.size() || d.compare(local, 4, "PK\x03\x04") != 0) return std::nullopt;
        layout.headers.push_back(
            {local, local + 30 + le16(d, local + 26) + le16(d, local + 28), true});
        const std::uint64_t next = at + 46 + le16(d, at + 28) + le16(d, at + 30) + le16(d, at + 32);
        layout.headers.push_back({at, next, false});
        at = next;
    }
    layout.headers.push_back({end, d.size(), true});
    layout.end_mark = true;
    std::sort(layout.headers.begin(), layout.headers.end(),
              [](const header_span& a, const header_span& b) { return a.start < b.start; });
    return layout;
}

// RAR 1.5-4.x: marker, then blocks crc:u16 type:u8 flags:u16 size:u16 [data size:u32 when flags
// has 0x8000, always for a file (0x74), whose unpack version stands at 24]; 0x7B ends, which
// the writers of RAR 1.5 and 2.0 archives need not write: there the end mark does not count.
// RAR 5: marker, then blocks crc:u32 size:vint (type flags [extra] [data size] ...): type 2 a
// file, 5 the end.
std::uint64_t vint(const std::string& d, std::uint64_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; at < d.size() && shift < 64; shift += 7) {
        const std::uint8_t byte = byte_at(d, at++);
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) break;
    }
    return value;
}

// RAR 1.3: "RE~^" head_size:u16 flags:u8 [comment], then file headers (packed size:u32 at 0,
// head_size:u16 at 10, flags:u8 at 17) each followed by its data; no end mark.
std::optional<archive_layout> rar13_layout(const std::string& d) {
    if (d.size() < 7 || (byte_at(d, 6) & 0x01)) return std::nullopt;  // a volume of a set
    archive_layout layout;
    std::uint64_t at = le16(d, 4);
    layout.headers.push_back({0, at, false});
    while (at < d.size()) {
        if (at + 21 > d.size()) return std::nullopt;
        const std::uint64_t end = at + le16(d, at + 10);
        if (end <= at || end > d.size()) return std::nullopt;
        layout.headers.push_back({at, end, true});
        at = end + le32(d, at);
    }
    return at == d.size() ? std::optional(layout) : std::nullopt;
}

std::optional<archive_layout> rar_layout(const std::string& d) {
    if (d.compare(0, 4, "RE~^") == 0) return rar13_layout(d);
    archive_layout layout;
    const bool rar5 = d.compare(0, 8, std::string("Rar!\x1A\x07\x01\x00", 8)) == 0;
    if (!rar5 && d.compare(0, 7, std::string("Rar!\x1A\x07\x00", 7)) != 0) return std::nullopt;
    std::uint64_t at = rar5 ? 8 : 7;
    layout.headers.push_back({0, at, false});
    unsigned newest_method = rar5 ? 50 : 0;
    while (at < d.size()) {
        std::uint64_t end = 0, data = 0;
        unsigned type = 0;
        if (rar5) {
            std::uint64_t field = at + 4;
            const std::uint64_t size = vint(d, field);
            end = field + size;
            type = static_cast<unsigned>(vint(d, field));
            const std::uint64_t flags = vint(d, field);
            if (flags & 1) vint(d, field);
            if (flags & 2) data = vint(d, field);
            if (type == 1 && (vint(d, field) & 1)) return std::nullopt;  // a volume of a set
        } else {
            if (at + 7 > d.size()) return std::nullopt;
            type = byte_at(d, at + 2);
            const std::uint32_t flags = le16(d, at + 3);
            end = at + le16(d, at + 5);
            if ((flags & 0x8000) || type == 0x74) data = le32(d, at + 7);
            if (type == 0x73 && (flags & 1)) return std::nullopt;      // a volume of a set
            if (type == 0x74 && (flags & 0x100)) return std::nullopt;  // sizes past 4 GB
            if (type == 0x74 && at + 25 <= d.size())
                newest_method = std::max<unsigned>(newest_method, byte_at(d, at + 24));
        }
        if (end <= at || end > d.size()) return std::nullopt;
        const bool file = rar5 ? type == 2 : type == 0x74;
        const bool last = rar5 ? type == 5 : type == 0x7B;
        layout.headers.push_back({at, end, file || last});
        if (last) {
            layout.end_mark = newest_method >= 29;
            return layout;
        }
        at = end + data;
    }
    return at == d.size() ? std::optional(layout) : std::nullopt;
}

// A FAT12/16 disk: boot sector, the FATs, the root folder, then each of the root's entries'
// first cluster in the data area.
std::optional<archive_layout> fat_layout(const std::string& d) {
    if (d.size() < 512) return std::nullopt;
    const std::uint64_t sector = le16(d, 11), cluster = sector * byte_at(d, 13);
    const std::uint64_t reserved = le16(d, 14), fats = byte_at(d, 16), roots = le16(d, 17);
    const std::uint64_t fat_sectors = le16(d, 22);
    if (sector != 512 || cluster == 0 || fats == 0 || fat_sectors == 0) return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, sector, false});
    std::uint64_t at = reserved * sector;
    for (std::uint64_t i = 0; i < fats; ++i, at += fat_sectors * sector)
        layout.headers.push_back({at, at + fat_sectors * sector, false});
    const std::uint64_t root = at, data = root + (roots * 32 + sector - 1) / sector * sector;
    layout.headers.push_back({root, data, false});
    for (std::uint64_t entry = root; entry + 32 <= data && entry + 32 <= d.size(); entry += 32) {
        const std::uint8_t first = byte_at(d, entry), attributes = byte_at(d, entry + 11);
        if (first == 0) break;
        if (first == 0xE5 || attributes == 0x0F || (attributes & 0x08)) continue;
        const std::uint64_t start = le16(d, entry + 26);
        if (start >= 2) {
            const std::uint64_t offset = data + (start - 2) * cluster;
            layout.headers.push_back({offset, offset + cluster, false});
        }
    }
    return layout;
}

// The floppy images' track headers (the disk is no archive of members: a cut anywhere loses the
// files whose sectors it cuts off). The disks here hold their files in the first tracks, and a
// cut after them loses none: only the headers of the first 16 tracks and the last are cut at.
archive_layout leading_tracks(archive_layout layout) {
    if (layout.headers.size() > 20)
        layout.headers.erase(layout.headers.begin() + 18, layout.headers.end() - 1);
    return layout;
}

// IMD: "IMD " ... 0x1A, then tracks mode:1 cylinder:1 head:1 count:1 size:1 ids:count
// [cylinders:count when head & 0x80] [heads:count when head & 0x40], each sector's record a type
// byte and 128 << size bytes (odd types) or one fill byte (even types above 0).
std::optional<archive_layout> imd_layout(const std::string& d) {
    const auto comment_end = d.find('\x1A');
    if (d.compare(0, 4, "IMD ") != 0 || comment_end == std::string::npos) return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, comment_end + 1, false});
    for (std::uint64_t at = comment_end + 1; at < d.size();) {
        if (at + 5 > d.size()) return std::nullopt;
        const std::uint64_t count = byte_at(d, at + 3), size = byte_at(d, at + 4);
        const std::uint8_t head = byte_at(d, at + 2);
        if (size > 6) return std::nullopt;
        std::uint64_t end = at + 5 + count * (1 + ((head & 0x80) != 0) + ((head & 0x40) != 0));
        layout.headers.push_back({at, end, false});
        for (std::uint64_t sector = 0; sector < count && end < d.size(); ++sector) {
            const std::uint8_t type = byte_at(d, end);
            end += 1 + (type == 0 ? 0 : type % 2 == 1 ? std::uint64_t{128} << size : 1);
        }
        at = end;
    }
    return leading_tracks(layout);
}

// TD0 (normal): a 12-byte header, [a comment of 10 bytes and its length (u16 at 14) when the
// stepping byte (7) has 0x80], then tracks sectors:1 cylinder:1 head:1 crc:1, each sector
// cylinder:1 head:1 id:1 size:1 flags:1 crc:1 [length:u16 data:length unless flags & 0x30];
// 0xFF sectors ends.
std::optional<archive_layout> td0_layout(const std::string& d) {
    if (d.size() < 12 || d.compare(0, 2, "TD") != 0) return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, 12, false});
    std::uint64_t at = 12;
    if (byte_at(d, 7) & 0x80) {
        if (at + 10 > d.size()) return std::nullopt;
        layout.headers.push_back({at, at + 10 + le16(d, at + 2), false});
        at = layout.headers.back().end;
    }
    while (at < d.size()) {
        const std::uint64_t sectors = byte_at(d, at);
        layout.headers.push_back(
            {at, std::min<std::uint64_t>(at + (sectors == 0xFF ? 1 : 4), d.size()), false});
        if (sectors == 0xFF) return leading_tracks(layout);
        at += 4;
        for (std::uint64_t sector = 0; sector < sectors; ++sector) {
            if (at + 6 > d.size()) return std::nullopt;
            const std::uint8_t flags = byte_at(d, at + 4);
            at += 6;
            if (!(flags & 0x30)) {
                if (at + 2 > d.size()) return std::nullopt;
                at += 2 + le16(d, at);
            }
        }
    }
    return std::nullopt;
}

// CQM: a 133-byte header with the comment's length (u16 at 0x6F) and the sector size (u16 at 3),
// sectors per track (u16 at 0x10) and heads (u16 at 0x12); the comment; then runs length:i16
// and length bytes, or one byte for -length copies. The run that starts each track is taken.
std::optional<archive_layout> cqm_layout(const std::string& d) {
    if (d.size() < 133 || d.compare(0, 3, "CQ\x14") != 0) return std::nullopt;
    const std::uint64_t track = std::uint64_t{le16(d, 3)} * le16(d, 0x10);
    if (track == 0) return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, 133, false});
    std::uint64_t at = 133 + le16(d, 0x6F), decoded = 0, next_track = 0;
    layout.headers.push_back({133, at, false});
    while (at + 2 <= d.size()) {
        const auto length = static_cast<std::int16_t>(le16(d, at));
        if (decoded >= next_track) {
            layout.headers.push_back({at, at + 2, false});
            while (next_track <= decoded) next_track += track;
        }
        at += 2 + (length > 0 ? static_cast<std::uint64_t>(length) : 1);
        decoded += length > 0 ? static_cast<std::uint64_t>(length)
                              : static_cast<std::uint64_t>(-static_cast<int>(length));
    }
    return leading_tracks(layout);
}

// "UC2" 1A length:4 length2:4 protected:1, the archive's header (16 bytes), the members' data,
// the central directory (its compression record at the offset the header gives, 10 bytes, and
// its compressed bytes) and the copy of the first 13 bytes that UC2 ends the archive with. A cut
// anywhere takes the directory or its end with it, so no cut is between members.
std::optional<archive_layout> uc2_layout(const std::string& d) {
    if (d.size() < 29 || d.compare(0, 4, "UC2\x1a") != 0) return std::nullopt;
    const std::uint64_t end = 13 + std::uint64_t{le32(d, 4)};
    const std::uint64_t directory = le32(d, 17);
    if (directory + 10 > end || end + 13 > d.size()) return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, 29, false});
    layout.headers.push_back({directory, directory + 10, false});
    layout.headers.push_back({directory + 10, end, false});
    layout.headers.push_back({end, end + 13, false});
    layout.end_mark = true;
    return layout;
}

// What every row shares: the tool, its line as ZOKI builds it, the archives and their grammar.
// CFHEADER (36 bytes, the reserve sizes when flag 4, then the set's names when flags 1 and 2),
// CFFOLDER{cFolders} at 36 + reserve: coffCabStart:4 cCFData:2 type:2 [reserve]; CFFILE{cFiles}
// at coffFiles: 16 bytes and a NUL-ended name; each folder's CFDATA blocks from coffCabStart:
// csum:4 cbData:2 cbUncomp:2 [reserve] data. The first cabinet of a set is not swept.
std::optional<archive_layout> cab_layout(const std::string& d) {
    if (d.size() < 36 || d.compare(0, 4, "MSCF") != 0) return std::nullopt;
    const std::uint32_t flags = le16(d, 30), folders = le16(d, 26), files = le16(d, 28);
    if ((flags & 3) != 0) return std::nullopt;
    std::uint64_t at = 36, folder_reserve = 0, data_reserve = 0;
    if (flags & 4) {
        if (d.size() < 40) return std::nullopt;
        folder_reserve = byte_at(d, 38);
        data_reserve = byte_at(d, 39);
        at = 40 + le16(d, 36);
    }
    archive_layout layout;
    layout.headers.push_back({0, at, false});
    layout.end_mark = true;  // the header's cabinet size tells a cut
    std::vector<std::pair<std::uint64_t, std::uint32_t>> data;  // each folder's first block, count
    for (std::uint32_t i = 0; i < folders; ++i, at += 8 + folder_reserve) {
        if (at + 8 > d.size()) return std::nullopt;
        layout.headers.push_back({at, at + 8 + folder_reserve, false});
        data.push_back({le32(d, at), le16(d, at + 4)});
    }
    at = le32(d, 16);
    for (std::uint32_t i = 0; i < files; ++i) {
        const auto end = d.find('\0', at + 16);
        if (end == std::string::npos) return std::nullopt;
        layout.headers.push_back({at, end + 1, true});
        at = end + 1;
    }
    for (auto [block, count] : data) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (block + 8 > d.size()) return std::nullopt;
            const std::uint64_t end = block + 8 + data_reserve;
            layout.headers.push_back({block, end, false});
            block = end + le16(d, block + 4);
        }
    }
    return layout;
}

// ZOO: header[34 or 42] then a chain of entries from first:u32 at 24, each tag:u32 type:u8
// method:u8 next:u32 ... (51 bytes; type 2: 56 and variable_length:u16 at 51 more); the entry
// whose next is 0 ends the chain, the comments after it.
std::optional<archive_layout> zoo_layout(const std::string& d) {
    if (d.size() < 42 || le32(d, 20) != 0xFDC4A7DC) return std::nullopt;
    archive_layout layout;
    std::uint64_t at = le32(d, 24);
    layout.headers.push_back({0, at, false});
    for (;;) {
        if (at + 56 > d.size()) return std::nullopt;
        const std::uint64_t end = at + (byte_at(d, at + 4) == 2 ? 56 + le16(d, at + 51) : 51);
        const std::uint64_t next = le32(d, at + 6);
        layout.headers.push_back({at, end, true});
        if (next == 0) break;
        if (next <= at) return std::nullopt;
        at = next;
    }
    layout.end_mark = true;
    return layout;
}

// SZDD: "SZDD" 88 F0 27 33 'A' letter size:u32, then its data; KWAJ: "KWAJ" 88 F0 27 D1
// method:u16 data_at:u16 flags:u16 and its fields up to data_at. One member each.
std::optional<archive_layout> single_file_layout(const std::string& d) {
    archive_layout layout;
    if (d.starts_with("SZDD") && d.size() > 14) {
        layout.headers.push_back({0, 14, true});
    } else if (d.starts_with("KWAJ") && d.size() > 14 && le16(d, 10) <= d.size()) {
        layout.headers.push_back({0, std::max<std::uint64_t>(14, le16(d, 10)), true});
    } else {
        return std::nullopt;
    }
    // the data's middle and its last byte too
    layout.headers.push_back({layout.headers[0].end, d.size(), false});
    layout.end_mark = true;
    return layout;
}

// ACE: crc:u16 size:u16 body[size] from 0, the main header first; a file header (type 1 at 4)
// has its data's size:u32 at 7 and the data follows it. No end mark: the headers run to the
// file's end, so a cut between members is a whole archive of fewer.
std::optional<archive_layout> ace_layout(const std::string& d) {
    if (d.size() < 14 || d.compare(7, 7, "**ACE**") != 0) return std::nullopt;
    archive_layout layout;
    for (std::uint64_t at = 0; at < d.size();) {
        if (at + 5 > d.size()) return std::nullopt;
        const std::uint64_t end = at + 4 + le16(d, at + 2);
        if (end > d.size()) return std::nullopt;
        const bool file = byte_at(d, at + 4) == 1;
        layout.headers.push_back({at, end, file});
        at = end + (file && end >= at + 11 ? le32(d, at + 7) : 0);
    }
    return layout;
}

// "HA" count:u16, then count members (a deleted one, first byte 0xFF, not counted): kind:u8
// packed:u32 original:u32 crc:u32 time:u32 path 0 name 0 machine_length:u8 machine data[packed].
// No end mark, but the count shows a cut between members.
std::optional<archive_layout> ha_layout(const std::string& d) {
    if (d.size() < 4 || d.compare(0, 2, "HA") != 0) return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, 4, false});
    std::uint64_t at = 4;
    for (std::uint32_t left = le16(d, 2); left > 0;) {
        if (at + 17 > d.size()) return std::nullopt;
        const auto path_end = d.find('\0', at + 17);
        const auto name_end = path_end == std::string::npos ? path_end : d.find('\0', path_end + 1);
        if (name_end == std::string::npos || name_end + 1 >= d.size()) return std::nullopt;
        const std::uint64_t end = name_end + 2 + byte_at(d, name_end + 1);
        layout.headers.push_back({at, end, true});
        if (byte_at(d, at) != 0xFF) --left;
        at = end + le32(d, at + 1);
    }
    layout.end_mark = true;
    return layout;
}

// "HLSQZ" version system flags, then blocks: 0 ends the archive; 1 a comment (10 bytes and its
// data), 2 a password check (7), 3-17 other blocks (3 and their data), 18 and up a member (that
// many header bytes after its size and checksum, then its data).
std::optional<archive_layout> sqz_layout(const std::string& d) {
    if (d.size() < 9 || d.compare(0, 5, "HLSQZ") != 0) return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, 8, false});
    for (std::uint64_t at = 8;;) {
        if (at >= d.size()) return std::nullopt;
        const std::uint8_t kind = byte_at(d, at);
        if (kind == 0) {
            layout.headers.push_back({at, at + 1, true});
            layout.end_mark = true;
            return layout;
        }
        if (kind >= 18) {
            const std::uint64_t end = at + 2 + kind;
            if (end > d.size()) return std::nullopt;
            layout.headers.push_back({at, end, true});
            at = end + le32(d, at + 3);
            continue;
        }
        const std::uint64_t fixed = kind == 1 ? 10 : kind == 2 ? 7 : 3;
        if (at + fixed > d.size()) return std::nullopt;
        const std::uint64_t length = kind == 1 ? le16(d, at + 3) : kind == 2 ? 0 : le16(d, at + 1);
        layout.headers.push_back({at, at + fixed, false});
        at += fixed + length;
    }
}

// Members one after another to the file's end, no end mark: 0x1A method:2 version:u8
// packed:u32 original:u32 time:u32 checksum:u32 attributes:u8 name_length:u8 name data[packed].
std::optional<archive_layout> hyp_layout(const std::string& d) {
    archive_layout layout;
    std::uint64_t at = 0;
    while (at < d.size()) {
        if (at + 22 > d.size() || byte_at(d, at) != 0x1A) return std::nullopt;
        const std::uint64_t end = at + 22 + byte_at(d, at + 21);
        layout.headers.push_back({at, end, true});
        at = end + le32(d, at + 4);
    }
    if (at != d.size() || layout.headers.empty()) return std::nullopt;
    return layout;
}

// A squeezed or crunched file: its header, then the data of its one member.
std::optional<archive_layout> one_member_layout(const std::string& d) {
    const std::vector<std::uint8_t> bytes(d.begin(), d.end());
    std::uint64_t data = 0;
    if (const auto squeezed = archive::cpm::read_squeezed_header(bytes))
        data = squeezed->data_offset;
    else if (const auto crunched = archive::cpm::read_crunched_header(bytes))
        data = crunched->data_offset;
    else
        return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, data, true});
    layout.end_mark = true;  // the data's end code
    return layout;
}

// LBR: the directory's sectors (4 entries of 32 bytes each: status:1 name:11 index:2 sectors:2
// ...), then each active member's sectors from index * 128.
std::optional<archive_layout> lbr_layout(const std::string& d) {
    const std::vector<std::uint8_t> bytes(d.begin(), d.end());
    const auto sectors = archive::cpm::lbr_directory_sectors(bytes);
    if (!sectors || *sectors * 128u > d.size()) return std::nullopt;
    archive_layout layout;
    layout.headers.push_back({0, *sectors * 128u, false});
    layout.end_mark = true;  // the directory lists every member
    for (std::uint64_t at = 32; at + 32 <= *sectors * 128u; at += 32) {
        if (byte_at(d, at) != 0 || le16(d, at + 14) == 0) continue;
        const std::uint64_t start = le16(d, at + 12) * 128u;
        if (start + 128 <= d.size()) layout.headers.push_back({start, start + 128, true});
    }
    return layout;
}

// A format no DOS tool reads is run through dosunpack (tool "dosunpack").
struct format_row {
    const char* format;
    const char* tool;
    std::function<std::vector<std::string>(const std::string& source, const std::string& target)>
        line;
    std::function<std::vector<std::filesystem::path>(const std::filesystem::path& folder)> archives;
    walker layout;
    const char* boundary_note;  // a cut between members may pass when the report says this
};

std::vector<std::string> x_line(const std::string& source, const std::string& target) {
    return {"x", source, target};
}

// The fixtures of one folder under the shared archives, but those named `except`.
std::vector<std::filesystem::path> fixtures(const std::string& folder,
                                            const std::vector<std::string>& except = {}) {
    std::vector<std::filesystem::path> found;
    const auto root = fixture_directory() / folder;
    if (!std::filesystem::exists(root)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto relative = std::filesystem::relative(entry.path(), root).string();
        bool skipped = !entry.is_regular_file();
        for (const auto& word : except)
            skipped = skipped || relative.find(word) != std::string::npos;
        if (!skipped) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Files of many sizes, packed in several ways by the writers that make archives here.
void write_sources(const std::filesystem::path& folder) {
    std::string words;
    for (int i = 0; words.size() < 9000; ++i)
        words += "cut " + std::to_string(i * 7919 % 613) + " ";
    std::string noise(700, '\0');
    std::uint32_t state = 99;
    for (auto& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    write_file(folder / "WORDS.TXT", words);
    write_file(folder / "NOISE.BIN", noise);
    write_file(folder / "RUNS.TXT", std::string(300, 'r'));
    write_file(folder / "ONE.TXT", "1");
    write_file(folder / "EMPTY.DAT", "");
}

std::vector<std::filesystem::path> made_by(const std::filesystem::path& folder,
                                           const std::string& program, const std::string& command,
                                           const std::string& archive) {
    if (!have_program(program)) return {};
    const auto sources = folder / "sources";
    std::filesystem::create_directories(sources);
    write_sources(sources);
    command_output("cd " + shell_quoted(sources.string()) + " && " + command + " >/dev/null 2>&1");
    if (!std::filesystem::exists(sources / archive)) return {};
    return {sources / archive};
}

// The four samples PAK wrote, and one archive of their members one after another.
std::vector<std::filesystem::path> pak_archives(const std::filesystem::path& folder) {
    auto archives = fixtures("pak");
    std::string joined;
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const std::string sample = read_file(archives[i]);
        const auto layout = arc_layout(sample);
        if (!layout || layout->headers.size() != 2) return archives;
        std::string member = sample.substr(0, layout->headers[1].start);
        member[9] = '.';  // "LICENSE" -> "LICENSE.1" ...
        member[10] = static_cast<char>('1' + i);
        joined += member;
    }
    if (archives.empty()) return archives;
    write_file(folder / "ALL.PAK", joined + std::string("\x1A\x00\xFE\x00", 4));
    archives.push_back(folder / "ALL.PAK");
    return archives;
}

// A 1.44 MB FAT12 floppy of the sources and a folder of them, made by mkfs.fat and mcopy.
std::vector<std::filesystem::path> fat_images(const std::filesystem::path& folder) {
    if (!have_program("mkfs.fat") || !have_program("mcopy")) return {};
    const auto sources = folder / "sources";
    std::filesystem::create_directories(sources / "SUB");
    write_sources(sources);
    write_sources(sources / "SUB");
    const auto image = folder / "T.IMG";
    if (run_program("mkfs.fat", {"-C", image.string(), "1440"}).exit_code != 0) return {};
    command_output("mcopy -s -i " + shell_quoted(image.string()) + " " +
                   shell_quoted(sources.string()) + "/* ::/ >/dev/null 2>&1");
    return {image};
}

// The same floppy written by libdsk's dsktrans as a TeleDisk, ImageDisk or CopyQM image.
std::vector<std::filesystem::path> dsktrans_images(const std::filesystem::path& folder,
                                                   const std::string& type,
                                                   const std::string& name) {
    if (!have_program("dsktrans")) return {};
    const auto raw = fat_images(folder);
    if (raw.empty()) return {};
    const auto image = folder / name;
    if (run_program("dsktrans", {"-itype", "raw", "-otype", type, "-format", "ibm1440",
                                 raw[0].string(), image.string()})
            .exit_code != 0)
        return {};
    return {image};
}

std::vector<std::string> img_line(const std::string& source, const std::string& target) {
    return {source, target, "/e"};
}

std::vector<format_row> rows() {
    return {
        {"IMG", "2", img_line, fat_images, fat_layout, nullptr},
        {"TD0", "2", img_line,
         [](const std::filesystem::path& folder) {
             return dsktrans_images(folder, "tele", "T.TD0");
         },
         td0_layout, nullptr},
        {"IMD", "2", img_line,
         [](const std::filesystem::path& folder) {
             return dsktrans_images(folder, "imd", "T.IMD");
         },
         imd_layout, nullptr},
        {"CQM", "2", img_line,
         [](const std::filesystem::path& folder) {
             return dsktrans_images(folder, "copyqm", "T.CQM");
         },
         cqm_layout, nullptr},
        {"ZIP", "3",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-d", "-$", "-e", s, t};
         },
         [](const std::filesystem::path& folder) {
             auto archives = fixtures("zip");
             for (const auto& made : made_by(folder, "zip", "zip -q T.ZIP *.*", "T.ZIP"))
                 archives.push_back(made);
             return archives;
         },
         zip_layout, nullptr},
        {"ARJ", "4",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"x", s, t, "-v", "-jv", "-jr"};
         },
         [](const std::filesystem::path& folder) {
             return made_by(folder, "arj", "arj a -m1 -y T.ARJ *.*", "T.ARJ");
         },
         arj_layout, nullptr},
        {"LZH", "5", x_line,
         [](const std::filesystem::path& folder) {
             auto archives = fixtures("lzh", {"expected", "README"});
             for (const auto& made : made_by(folder, "jlha", "jlha a T.LZH *.*", "T.LZH"))
                 archives.push_back(made);
             return archives;
         },
         lzh_layout, "without its end-of-archive byte"},
        {"RAR", "6", x_line,
         [](const std::filesystem::path&) {
             return fixtures("rar", {".r0", "part", "multi", "vols", "old"});
         },
         rar_layout, nullptr},
        {"PAK", "7",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"x", "/i", s, t};
         },
         pak_archives, arc_layout, nullptr},
        {"ARC", "8",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{s, t};
         },
         [](const std::filesystem::path& folder) {
             return made_by(folder, "arc", "arc a T.ARC *.*", "T.ARC");
         },
         arc_layout, nullptr},
        {"ZOO", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("zoo"); }, zoo_layout, nullptr},
        {"SZDD", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path& folder) {
             auto archives = fixtures("szdd");
             for (const auto& made :
                  made_by(folder, "mscompress", "mscompress WORDS.TXT NOISE.BIN", "NOISE.BIN_"))
                 archives.push_back(made);
             return archives;
         },
         single_file_layout, nullptr},
        {"KWAJ", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("kwaj"); }, single_file_layout,
         nullptr},
        {"UC2", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("uc2"); }, uc2_layout, nullptr},
        {"ACE", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("ace", {"unarc"}); }, ace_layout,
         nullptr},
        {"CAB", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path& folder) {
             auto archives = fixtures("cab");
             for (const auto& made : made_by(folder, "gcab", "gcab -cz T.CAB *.*", "T.CAB"))
                 archives.push_back(made);
             return archives;
         },
         cab_layout, nullptr},
        {"HA", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("ha"); }, ha_layout, nullptr},
        {"SQZ", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("sqz"); }, sqz_layout, nullptr},
        {"HYP", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("hyp"); }, hyp_layout, nullptr},
        {"SQ and Crunch", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("cpm"); }, one_member_layout, nullptr},
        {"LBR", "dosunpack",
         [](const std::string& s, const std::string& t) {
             return std::vector<std::string>{"-q", s, "-o", t};
         },
         [](const std::filesystem::path&) { return fixtures("cpm"); }, lbr_layout, nullptr},
    };
}

program_result run_row(const format_row& row, const std::string& source, const std::string& target,
                       const std::filesystem::path& directory) {
    if (std::string_view(row.tool) == "dosunpack")
        return run_program((build_directory() / "bin" / "dosunpack").string(),
                           row.line(source, target), directory);
    return run_tool(row.tool, row.line(source, target), directory);
}

std::size_t files_under(const std::filesystem::path& folder) {
    std::size_t count = 0;
    if (!std::filesystem::exists(folder)) return 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        count += entry.is_regular_file();
    return count;
}

// Where to cut: at each header's start, one byte in, its middle, one byte before its end and
// its end.
std::set<std::uint64_t> cuts_of(const archive_layout& layout, std::uint64_t size) {
    std::set<std::uint64_t> cuts;
    for (const auto& header : layout.headers)
        for (std::uint64_t at : {header.start, header.start + 1, (header.start + header.end) / 2,
                                 header.end - 1, header.end})
            if (at > 0 && at < size) cuts.insert(at);
    return cuts;
}

TEST(cut_sweep, no_cut_at_a_header_loses_members_with_exit_code_0) {
    for (const auto& row : rows()) {
        SCOPED_TRACE(row.format);
        temporary_folder c;
        std::size_t swept = 0;
        for (const auto& archive : row.archives(c.path())) {
            SCOPED_TRACE(archive.string());
            const std::string whole = read_file(archive);
            const auto layout = row.layout(whole);
            if (!layout) continue;
            const auto target = c / "whole";
            const auto full = run_row(row, archive.string(), target.string() + "/", c.path());
            if (full.exit_code != 0) continue;  // a damaged or hostile fixture: not this test's
            const std::size_t members = files_under(target);
            std::filesystem::remove_all(target);
            ++swept;
            std::set<std::uint64_t> boundaries;
            for (const auto& header : layout->headers)
                if (header.member) boundaries.insert(header.start);
            for (const std::uint64_t cut : cuts_of(*layout, whole.size())) {
                const auto piece =
                    c / ("CUT" + std::filesystem::path(archive).extension().string());
                write_file(piece, whole.substr(0, cut));
                const auto out = c / "cut";
                std::filesystem::remove_all(out);
                const auto result = run_row(row, piece.string(), out.string() + "/", c.path());
                if (result.exit_code != 0 || files_under(out) >= members) continue;
                const bool between_members = boundaries.count(cut) != 0;
                const bool said =
                    row.boundary_note && result.output.find(row.boundary_note) != std::string::npos;
                if (between_members && (!layout->end_mark || said)) continue;
                ADD_FAILURE() << row.format << " cut at " << cut << " of " << whole.size()
                              << ": exit code 0 with " << files_under(out) << " of " << members
                              << " members\n"
                              << result.output;
            }
        }
        EXPECT_GT(swept, 0u) << "no " << row.format << " archive to cut";
    }
}

}  // namespace
}  // namespace archive::test_helpers
