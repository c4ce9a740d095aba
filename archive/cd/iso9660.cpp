// The ISO 9660 file system, its Joliet tree and its Rock Ridge names. Numbers are stored both
// ways, little-endian then big-endian ("both"); we read the little-endian half. Offsets from 0.
//
//   image      := system area (sectors 0-15) descriptor* ... from sector 16
//   descriptor := type:1 "CD001" version:1 (1) ...                      (one sector each)
//                 type 1 primary, 2 supplementary, 0xFF the set's end; others passed over
//   primary    := ... volume-id:32 at 40, block-size:4 at 128 (both: 512, 1024 or 2048),
//                 root record:34 at 156
//   Joliet     := a supplementary descriptor laid out as the primary, whose escape sequence at
//                 88 is "%/@", "%/C" or "%/E": its tree's names are UCS-2, big-endian
//   folder     := records, none across a sector's end: a record length of 0 pads to the next
//                 sector
//   record     := length:1 (at least 34) attribute-length:1 extent:8 (both, the block where
//                 the data starts after attribute-length blocks of extended attributes)
//                 size:8 (both) date:7 (year - 1900, month, day, hour, minute, second, offset
//                 from GMT in quarter hours, signed) flags:1 at 25 (0x02 a folder, 0x04 an
//                 associated file, 0x80 more extents follow) unit-size:1 at 26 gap:1
//                 (interleaving, both 0 for a file written whole) volume-sequence:4
//                 name-length:1 at 32 name pad:1 (when name-length is even) system-use ...
//                 name 00 is the folder itself, 01 its parent; a file's "NAME.EXT;1" carries
//                 its version after ';', a name of no type ends in '.'
//   system-use := entry* (Rock Ridge, after the number of bytes the root's SP entry skips)
//   entry      := signature:2 length:1 (at least 4) version:1 data
//                 SP  BE EF skip:1              in the root's first record: Rock Ridge is used
//                 CE  block:8 offset:8 length:8 (both) more entries there
//                 NM  flags:1 name-part         flags 01 the name goes on in the next NM,
//                                               02 the folder itself, 04 its parent
//                 PX  mode:8 (both) ...         S_IFMT bits: 040000 folder, 0100000 file,
//                                               0120000 symbolic link, others special
//                 TF  flags:1 stamp*            flags 01 creation, 02 modification, 04
//                                               access, 08 attributes ... 80 long stamps (17
//                                               bytes "YYYYMMDDHHMMSShh" offset) for 7-byte ones
//                 SL  ...                       a symbolic link
//                 CL  block:8 (both)            a folder moved to that block (this record a
//                                               file's)
//                 RE                            the moved folder's own record: passed over
//                 ZF                            the data zisofs-compressed: refused
//                 ST                            the end of the entries
#include "archive/cd/iso9660.h"

#include <cstring>
#include <string>
#include <vector>

namespace archive::cd {
namespace {

using bytes = std::span<const std::uint8_t>;

// The most continuation areas of one record, and the longest Rock Ridge name taken.
constexpr int most_continuations = 16;
constexpr std::size_t longest_name = 1024;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::optional<std::int64_t> time_of(unsigned year, unsigned month, unsigned day, unsigned hour,
                                    unsigned minute, unsigned second, std::int8_t offset) {
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60 || offset < -52 || offset > 56)
        return std::nullopt;
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
           offset * 900;
}

// A record's 7-byte date.
std::optional<std::int64_t> short_time(bytes d) {
    return time_of(1900u + d[0], d[1], d[2], d[3], d[4], d[5], static_cast<std::int8_t>(d[6]));
}

// A 17-byte date: digits "YYYYMMDDHHMMSShh", then the offset.
std::optional<std::int64_t> long_time(bytes d) {
    unsigned value[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t at = 0;
    for (int field = 0; field < 6; ++field) {
        for (int digit = 0; digit < widths[field]; ++digit, ++at) {
            if (d[at] < '0' || d[at] > '9') return std::nullopt;
            value[field] = value[field] * 10 + (d[at] - '0');
        }
    }
    return time_of(value[0], value[1], value[2], value[3], value[4], value[5],
                   static_cast<std::int8_t>(d[16]));
}

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A Joliet name, UCS-2 big-endian (surrogate pairs taken too), as UTF-8.
std::string utf8_of_ucs2(bytes name) {
    std::string out;
    for (std::size_t at = 0; at + 1 < name.size(); at += 2) {
        std::uint32_t code = name[at] << 8 | name[at + 1];
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < name.size()) {
            const std::uint32_t low = name[at + 2] << 8 | name[at + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;  // half a pair
        append_utf8(out, code);
    }
    return out;
}

// The version after ';' and a typeless name's '.' cut off.
void cut_version(std::string& name, bool folder) {
    const auto version = name.find(';');
    if (version != std::string::npos) name.resize(version);
    if (!folder && name.ends_with('.')) name.pop_back();
}

// A name of one folder's member as it may stand in a path: no separators, none of "." and "..".
void one_component(std::string& name) {
    for (char& ch : name)
        if (ch == '/' || ch == '\\' || ch == '\0') ch = '_';
    if (name == "." || name == "..") name.assign(name.size(), '_');
}

enum class tree { plain, joliet, rock_ridge };

class iso_records : public record_reader {
  public:
    iso_records(const user_data& image, std::uint64_t block, tree kind, std::uint8_t skip)
        : image_(image), block_(block), kind_(kind), skip_(skip) {}

    std::optional<folder_record> read(bytes b) const override {
        if (b.size() < 34 || b[0] < 34 || b[0] > b.size() || 33u + b[32] > b[0])
            return std::nullopt;
        b = b.first(b[0]);
        folder_record r;
        r.extent = le32(b, 2) + std::uint64_t{b[1]};
        r.size = le32(b, 10);
        r.time = short_time(b.subspan(18, 7));
        r.flags = b[25];
        r.interleaved = b[26] != 0 || b[27] != 0;
        const std::uint8_t length = b[32];
        const bytes name = b.subspan(33, length);
        r.self_or_parent = length == 1 && (name[0] == 0 || name[0] == 1);
        if (!r.self_or_parent) {
            if (kind_ != tree::joliet)
                r.stored_name.assign(reinterpret_cast<const char*>(name.data()), name.size());
            if (kind_ == tree::joliet) {
                r.name = utf8_of_ucs2(name);
            } else {
                r.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
            }
            cut_version(r.name, r.flags & 0x02);
            one_component(r.name);
            if (r.stored_name == r.name) r.stored_name.clear();
        }
        if (kind_ == tree::rock_ridge) {
            const std::size_t system_use = 33u + length + (length % 2 == 0 ? 1 : 0) + skip_;
            if (system_use < b.size()) rock_ridge(b.subspan(system_use), r);
        }
        if (r.name.empty() && !r.self_or_parent) return std::nullopt;
        return r;
    }

  private:
    // The Rock Ridge entries of a record, and of its continuation areas.
    void rock_ridge(bytes area, folder_record& r) const {
        std::string alternate;
        bool naming = false, named = false;
        std::vector<std::uint8_t> continuation;
        for (int areas = 0;; ++areas) {
            std::optional<std::uint64_t> next_at;
            std::uint64_t next_length = 0;
            for (std::size_t at = 0; at + 4 <= area.size();) {
                const bytes entry = area.subspan(at);
                const std::uint8_t length = entry[2];
                if (length < 4 || length > entry.size()) break;
                const bytes data = entry.subspan(4, length - 4u);
                const auto is = [&](const char* signature) {
                    return entry[0] == signature[0] && entry[1] == signature[1];
                };
                at += length;
                if (is("ST")) break;
                if (is("CE") && data.size() >= 24) {
                    next_at = le32(data, 0) * block_ + le32(data, 8);
                    next_length = le32(data, 16);
                } else if (is("NM") && !data.empty()) {
                    // Names of the folder itself or its parent are the walk's own.
                    if (data[0] & 0x06) continue;
                    if (!naming) alternate.clear();
                    alternate.append(reinterpret_cast<const char*>(data.data() + 1),
                                     data.size() - 1);
                    naming = data[0] & 0x01;
                    named = !naming;
                    if (alternate.size() > longest_name) named = naming = false;
                } else if (is("PX") && data.size() >= 4) {
                    const std::uint32_t type = le32(data, 0) & 0170000;
                    if (type == 0120000)
                        r.symbolic_link = true;
                    else if (type != 0 && type != 040000 && type != 0100000)
                        r.special_file = true;
                } else if (is("SL")) {
                    r.symbolic_link = true;
                } else if (is("TF") && !data.empty()) {
                    const std::uint8_t flags = data[0];
                    const std::size_t width = flags & 0x80 ? 17 : 7;
                    // The modification stamp follows the creation stamp when there is one.
                    const std::size_t at_stamp = 1 + (flags & 0x01 ? width : 0);
                    if ((flags & 0x02) && at_stamp + width <= data.size()) {
                        const bytes stamp = data.subspan(at_stamp, width);
                        const auto when = width == 17 ? long_time(stamp) : short_time(stamp);
                        if (when) r.time = when;
                    }
                } else if (is("CL") && data.size() >= 4) {
                    r.child_link = le32(data, 0);
                } else if (is("ZF")) {
                    r.compressed = true;
                } else if (is("RE")) {
                    r.relocated = true;
                }
            }
            if (!next_at || next_length == 0 || areas == most_continuations) break;
            continuation.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(next_length, sector_bytes)));
            const auto got = image_.read_at(*next_at, continuation);
            if (!got) break;
            continuation.resize(*got);
            area = continuation;
        }
        if (named && !r.self_or_parent && !alternate.empty()) {
            one_component(alternate);
            if (r.stored_name.empty()) r.stored_name = r.name;
            r.name = alternate;
            if (r.stored_name == r.name) r.stored_name.clear();
        }
    }

    const user_data& image_;
    std::uint64_t block_;
    tree kind_;
    std::uint8_t skip_;
};

bool iso_descriptor(bytes sector) {
    return std::memcmp(sector.data() + 1, "CD001", 5) == 0 && sector[6] == 1;
}

bool joliet(bytes sector) {
    return sector[0] == 2 && sector[88] == '%' && sector[89] == '/' &&
           (sector[90] == '@' || sector[90] == 'C' || sector[90] == 'E');
}

// The bytes the root folder's SP entry says to skip in each system use area, when Rock Ridge
// is used: the SP entry stands first in the system use area of the root's first record.
std::optional<std::uint8_t> rock_ridge_skip(const user_data& image, const folder_record& root,
                                            std::uint64_t block) {
    std::vector<std::uint8_t> sector(sector_bytes);
    const auto got = image.read_at(root.extent * block, sector);
    if (!got || *got < 34 + 7 || sector[0] < 34 + 7 || sector[32] != 1) return std::nullopt;
    const bytes sp = bytes(sector).subspan(34, 7);
    if (sp[0] != 'S' || sp[1] != 'P' || sp[2] < 7 || sp[4] != 0xBE || sp[5] != 0xEF)
        return std::nullopt;
    return sp[6];
}

}  // namespace

void read_iso9660(const user_data& image, member_output& output, extraction_report& report) {
    std::vector<std::uint8_t> descriptor(sector_bytes);
    std::optional<std::vector<std::uint8_t>> primary, supplementary;
    for (std::uint64_t sector = 16; sector < 16 + 64; ++sector) {
        const auto got = image.read_at(sector * sector_bytes, descriptor);
        if (!got || *got < sector_bytes || !iso_descriptor(descriptor)) break;
        if (descriptor[0] == 1 && !primary) primary = descriptor;
        if (joliet(descriptor) && !supplementary) supplementary = descriptor;
        if (descriptor[0] == 0xFF) break;
    }
    if (!primary) {
        report.archive_failed("ISO 9660 file system without its primary volume descriptor");
        return;
    }
    const bytes pvd(*primary);
    const std::uint64_t block = le16(pvd, 128);
    if (block != 512 && block != 1024 && block != 2048) {
        report.archive_failed("ISO 9660 file system of " + std::to_string(block) +
                              "-byte blocks: not read");
        return;
    }
    std::string label(reinterpret_cast<const char*>(pvd.data() + 40), 32);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    const iso_records plain(image, block, tree::plain, 0);
    auto root = plain.read(pvd.subspan(156, 34));
    if (!root || !(root->flags & 0x02)) {
        report.archive_failed("ISO 9660 file system with a damaged root folder record");
        return;
    }
    tree kind = tree::plain;
    const auto skip = rock_ridge_skip(image, *root, block);
    if (skip) {
        kind = tree::rock_ridge;
    } else if (supplementary) {
        const auto joliet_root = plain.read(bytes(*supplementary).subspan(156, 34));
        if (joliet_root && (joliet_root->flags & 0x02) && le16(*supplementary, 128) == block) {
            kind = tree::joliet;
            root = joliet_root;
        }
    }
    report.note(std::string("ISO 9660 file system") +
                (kind == tree::rock_ridge ? " with Rock Ridge names"
                 : kind == tree::joliet   ? " with Joliet names"
                                          : "") +
                (label.empty() ? "" : ", volume " + label));
    output.set_name_encoding(kind == tree::plain ? name_encoding::cp437 : name_encoding::utf8);
    const iso_records records(image, block, kind, skip.value_or(0));
    walk_settings settings;
    settings.block = block;
    settings.hides_empty_relocation_folder = kind == tree::rock_ridge;
    settings.stored_names_known = kind != tree::joliet;
    walk_folders(image, records, *root, settings, output, report);
}

}  // namespace archive::cd
