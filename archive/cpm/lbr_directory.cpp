// The directory of an LBR library (LU, NULU), little-endian, in 128-byte sectors:
//
//   library   := directory { member-sectors }
//   directory := entry{4 * sectors}         the first entry describes the directory itself
//   entry     := status:1 name:8 ext:3 index:2 sectors:2 crc:2 created:2 changed:2
//                created-time:2 changed-time:2 pad:1 filler:5
//   status    := 00 active | FE deleted | FF (or anything else) unused
//   first     := 00, 11 blanks, index 0, sectors > 0, crc, zeros from offset 26
//
// A member is the bytes [index * 128, (index + sectors) * 128 - pad). The CRCs are CCITT's
// CRC-16 (polynomial 0x1021, from 0): a member's over its bytes, the directory's over all its
// sectors with its own crc field taken as zeros; 0 stores none. Dates count days from 31 Dec
// 1977; times are DOS's (hour << 11 | minute << 5 | seconds / 2). Names are CP/M's, blanks
// padding them (the high bits of CP/M's attribute flags are kept as they are).
#include "archive/cpm/lbr_directory.h"

#include "archive/decoding/crc.h"

namespace archive::cpm {
namespace {

constexpr std::size_t entry_size = 32;

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::string trimmed(std::span<const std::uint8_t> field) {
    std::size_t length = field.size();
    while (length > 0 && field[length - 1] == ' ') --length;
    return std::string(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

std::optional<std::uint16_t> lbr_directory_sectors(std::span<const std::uint8_t> head) {
    if (head.size() < entry_size || head[0] != 0) return std::nullopt;
    for (std::size_t i = 1; i < 12; ++i)
        if (head[i] != ' ') return std::nullopt;
    if (le16(head, 12) != 0) return std::nullopt;
    for (std::size_t i = 26; i < entry_size; ++i)
        if (head[i] != 0) return std::nullopt;
    const std::uint16_t sectors = le16(head, 14);
    if (sectors == 0) return std::nullopt;
    return sectors;
}

lbr_directory read_lbr_directory(std::span<const std::uint8_t> directory) {
    lbr_directory result;
    if (directory.size() < entry_size) return result;
    result.sectors = le16(directory, 14);
    result.crc = le16(directory, 16);
    for (std::size_t at = entry_size; at + entry_size <= directory.size(); at += entry_size) {
        const auto raw = directory.subspan(at, entry_size);
        lbr_entry entry;
        entry.status = raw[0];
        entry.name = trimmed(raw.subspan(1, 8));
        const std::string extension = trimmed(raw.subspan(9, 3));
        if (!extension.empty()) entry.name += "." + extension;
        entry.index = le16(raw, 12);
        entry.sectors = le16(raw, 14);
        entry.crc = le16(raw, 16);
        entry.created = le16(raw, 18);
        entry.changed = le16(raw, 20);
        entry.created_time = le16(raw, 22);
        entry.changed_time = le16(raw, 24);
        entry.pad = raw[26];
        result.entries.push_back(entry);
    }
    return result;
}

std::uint16_t lbr_directory_crc(std::span<const std::uint8_t> directory) {
    if (directory.size() < 18) return 0;
    const std::uint8_t zeros[2] = {0, 0};
    std::uint16_t crc = archive::decoding::crc16_ccitt_update(0, directory.first(16));
    crc = archive::decoding::crc16_ccitt_update(crc, zeros);
    return archive::decoding::crc16_ccitt_update(crc, directory.subspan(18));
}

archive::detection detect_lbr(std::span<const std::uint8_t> head, std::uint64_t size) {
    const auto sectors = lbr_directory_sectors(head);
    if (!sectors || size < lbr_sector) return archive::detection::none;
    // Where the whole directory is at hand, a CRC it stores must hold.
    const std::uint64_t length = std::uint64_t{*sectors} * lbr_sector;
    const std::uint16_t stored = le16(head, 16);
    if (stored != 0 && length <= head.size() && lbr_directory_crc(head.first(length)) != stored)
        return archive::detection::none;
    return archive::detection::archive;
}

std::optional<std::uint32_t> dos_date_time_of_cpm(std::uint16_t day, std::uint16_t time) {
    if (day == 0) return std::nullopt;
    int year = 1978, month = 1;
    unsigned left = day;  // day 1 is 1 January 1978
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    while (left > (leap(year) ? 366u : 365u)) {
        left -= leap(year) ? 366u : 365u;
        ++year;
    }
    static constexpr unsigned lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (true) {
        const unsigned length = lengths[month - 1] + (month == 2 && leap(year) ? 1 : 0);
        if (left <= length) break;
        left -= length;
        ++month;
    }
    if (year < 1980 || year > 2107) return std::nullopt;
    const std::uint32_t date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | left);
    return date << 16 | time;
}

}  // namespace archive::cpm
