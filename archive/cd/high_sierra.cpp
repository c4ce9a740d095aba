// The High Sierra file system. Numbers are stored both ways, little-endian then big-endian
// ("both"); we read the little-endian half. Offsets from 0.
//
//   image      := system area (sectors 0-15) descriptor* ... from sector 16
//   descriptor := sector:8 (both) type:1 "CDROM" version:1 (1) ...      (one sector each)
//                 type 1 primary, 0xFF the set's end; others (boot, secondary ...) passed over
//   primary    := ... volume-id:32 at 48, volume-size:8 at 88 (both, in blocks),
//                 block-size:4 at 136 (both: 512, 1024 or 2048), root record:34 at 180
//   folder     := records, none across a sector's end: a record length of 0 pads to the next
//                 sector
//   record     := length:1 (at least 33) attribute-length:1 extent:8 (both, the block where the
//                 data starts after attribute-length blocks of extended attributes)
//                 size:8 (both) date:6 (year - 1900, month, day, hour, minute, second: local
//                 time, none of ISO 9660's offset from GMT) flags:1 at 24 (0x02 a folder, 0x80
//                 more extents follow) reserved:1 unit-size:1 at 26 gap:1 (interleaving, both
//                 0 for a file written whole) volume-sequence:4 name-length:1 at 32 name
//                 name 00 is the folder itself, 01 its parent; a file's "NAME.EXT;1" carries
//                 its version after ';'
#include "archive/cd/high_sierra.h"

#include <cstring>
#include <string>
#include <vector>

namespace archive::cd {
namespace {

using bytes = std::span<const std::uint8_t>;

std::optional<std::int64_t> time_of(bytes date) {
    const unsigned year = 1900u + date[0], month = date[1], day = date[2];
    const unsigned hour = date[3], minute = date[4], second = date[5];
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    // Local time, as a DOS date and time keeps it.
    const std::int64_t seconds =
        unix_time_of_dos(static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day),
                         static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2));
    if (seconds < 0) return std::nullopt;
    return seconds;
}

class high_sierra_records : public record_reader {
  public:
    std::optional<folder_record> read(bytes b) const override {
        if (b.size() < 33 || b[0] < 33 || b[0] > b.size() || 33u + b[32] > b[0])
            return std::nullopt;
        folder_record r;
        r.extent = le32(b, 2) + std::uint64_t{b[1]};
        r.size = le32(b, 10);
        r.time = time_of(b.subspan(18, 6));
        r.flags = b[24];
        r.interleaved = b[26] != 0 || b[27] != 0;
        const std::uint8_t length = b[32];
        if (length == 1 && (b[33] == 0 || b[33] == 1)) {
            r.self_or_parent = true;
            return r;
        }
        r.name.assign(reinterpret_cast<const char*>(b.data() + 33), length);
        const auto version = r.name.find(';');
        if (version != std::string::npos) r.name.resize(version);
        if (!(r.flags & 0x02) && r.name.ends_with('.')) r.name.pop_back();  // "README." of no type
        return r;
    }
};

}  // namespace

bool high_sierra_descriptor_at(bytes file, std::uint64_t at) {
    return file.size() >= at + 15 && std::memcmp(file.data() + at + 9, "CDROM", 5) == 0 &&
           file[at + 14] == 1;
}

void read_high_sierra(const user_data& image, member_output& output, extraction_report& report) {
    std::vector<std::uint8_t> descriptor(sector_bytes);
    std::optional<std::vector<std::uint8_t>> primary;
    for (std::uint64_t sector = 16; sector < 16 + 64; ++sector) {
        const auto got = image.read_at(sector * sector_bytes, descriptor);
        if (!got || *got < sector_bytes || !high_sierra_descriptor_at(descriptor, 0)) break;
        if (descriptor[8] == 1 && !primary) primary = descriptor;
        if (descriptor[8] == 0xFF) break;
    }
    if (!primary) {
        report.archive_damaged("High Sierra file system without its primary volume descriptor");
        return;
    }
    const bytes pvd(*primary);
    output.describe_format(std::to_string(pvd[14]));  // the version of its descriptor
    const std::uint64_t block = le16(pvd, 136);
    if (block != 512 && block != 1024 && block != 2048) {
        report.archive_failed("High Sierra file system of " + std::to_string(block) +
                              "-byte blocks: not read");
        return;
    }
    std::string label(reinterpret_cast<const char*>(pvd.data() + 48), 32);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    report.note("High Sierra file system" + (label.empty() ? "" : ", volume " + label));
    const high_sierra_records records;
    const auto root = records.read(pvd.subspan(180, 34));
    if (!root || !(root->flags & 0x02)) {
        report.archive_damaged("High Sierra file system with a damaged root folder record");
        return;
    }
    walk_settings settings;
    settings.block = block;
    settings.joins_extents = false;
    walk_folders(image, records, *root, settings, output, report);
}

}  // namespace archive::cd
