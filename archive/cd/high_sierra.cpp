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

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace archive::cd {
namespace {

using bytes = std::span<const std::uint8_t>;

// The deepest folders followed (High Sierra allows 8 levels), and the most records walked.
constexpr int most_depth = 32;
constexpr std::uint64_t most_records = 1'000'000;
constexpr std::size_t chunk = 64 * 1024;

std::uint32_t le32(bytes b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t le16(bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

struct record {
    std::uint64_t extent = 0;  // in blocks
    std::uint64_t size = 0;
    std::uint8_t flags = 0;
    bool interleaved = false;
    std::optional<std::uint32_t> dos_date_time;
    std::string name;  // as stored, the version cut off
    bool self_or_parent = false;
};

std::optional<std::uint32_t> dos_date_time_of(bytes date) {
    const unsigned year = 1900u + date[0], month = date[1], day = date[2];
    const unsigned hour = date[3], minute = date[4], second = date[5];
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2;
}

// The record at the front of bytes (its length already checked to fit them).
std::optional<record> parse_record(bytes b) {
    if (b.size() < 33 || b[0] < 33 || b[0] > b.size() || 33u + b[32] > b[0]) return std::nullopt;
    record r;
    r.extent = le32(b, 2) + std::uint64_t{b[1]};
    r.size = le32(b, 10);
    r.dos_date_time = dos_date_time_of(b.subspan(18, 6));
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

class walker {
  public:
    walker(const user_data& image, member_output& output, extraction_report& report,
           std::uint64_t block)
        : image_(image), output_(output), report_(report), block_(block) {}

    void folder(const record& at, const std::string& path, int depth) {
        if (depth > most_depth) {
            report_.archive_failed("folders nested deeper than " + std::to_string(most_depth) +
                                   " levels at " + path + ": not read");
            return;
        }
        if (!visited_.insert(at.extent).second) {
            report_.archive_failed("the folder " + path + " leads back into a folder before it");
            return;
        }
        std::vector<std::uint8_t> sector(sector_bytes);
        const std::uint64_t start = at.extent * block_;
        for (std::uint64_t done = 0; done < at.size; done += sector_bytes) {
            const auto got = image_.read_at(start + done, sector);
            if (!got || *got < std::min<std::uint64_t>(sector_bytes, at.size - done)) {
                report_.archive_failed("the image ends inside the folder " + shown(path));
                return;
            }
            const std::size_t used =
                static_cast<std::size_t>(std::min<std::uint64_t>(sector_bytes, at.size - done));
            for (std::size_t offset = 0; offset < used;) {
                const std::uint8_t length = sector[offset];
                if (length == 0) break;  // the rest of the sector is padding
                const auto parsed = parse_record(bytes(sector).subspan(offset, used - offset));
                if (!parsed) {
                    report_.archive_failed("damaged record in the folder " + shown(path) +
                                           ": the rest of it is not read");
                    return;
                }
                offset += length;
                if (++records_ > most_records) {
                    report_.archive_failed("more than a million records: the rest is not read");
                    return;
                }
                if (parsed->self_or_parent) continue;
                const std::string name = path.empty() ? parsed->name : path + "/" + parsed->name;
                if (parsed->flags & 0x02) {
                    member_header header;
                    header.name = name;
                    header.folder = true;
                    header.dos_date_time = parsed->dos_date_time;
                    output_.describe_member(header);
                    output_.make_directory(name);
                    folder(*parsed, name, depth + 1);
                } else {
                    file(*parsed, name);
                }
            }
        }
    }

  private:
    static std::string shown(const std::string& path) { return path.empty() ? "\\" : path; }

    void file(const record& r, const std::string& name) {
        member_header header;
        header.name = name;
        header.size = r.size;
        header.packed_size = r.size;
        header.dos_date_time = r.dos_date_time;
        output_.describe_member(header);
        if (r.flags & 0x80) {
            report_.member_failed(name,
                                  "not extracted: files of several extents are not supported");
            return;
        }
        if (r.interleaved) {
            report_.member_failed(name, "not extracted: interleaved files are not supported");
            return;
        }
        if (!output_.open_member(name, r.size)) return;
        if (r.dos_date_time)
            output_.set_member_time(
                archive::unix_time_of_dos(static_cast<std::uint16_t>(*r.dos_date_time >> 16),
                                          static_cast<std::uint16_t>(*r.dos_date_time & 0xFFFF)));
        buffer_.resize(chunk);
        const std::uint64_t start = r.extent * block_;
        for (std::uint64_t done = 0; done < r.size;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk, r.size - done));
            const auto got = image_.read_at(start + done, {buffer_.data(), want});
            if (!got || *got == 0) {
                report_.member_failed(
                    name, got ? "the image ends inside it" : "the image cannot be read");
                output_.close_member(false);
                return;
            }
            if (!output_.write_member({buffer_.data(), *got})) {
                output_.close_member(false);
                return;
            }
            done += *got;
        }
        output_.close_member(true);
    }

    const user_data& image_;
    member_output& output_;
    extraction_report& report_;
    std::uint64_t block_;
    std::set<std::uint64_t> visited_;
    std::uint64_t records_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

user_data::user_data(const decoding::archive_input& file, std::uint64_t first, bool raw)
    : file_(file), first_(first), raw_(raw) {
    const std::uint64_t after = file.size() - std::min(first, file.size());
    size_ = raw ? after / raw_sector_bytes * sector_bytes : after;
}

std::optional<std::size_t> user_data::read_at(std::uint64_t offset,
                                              std::span<std::uint8_t> out) const {
    if (offset >= size_) return 0;
    out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset)));
    if (!raw_) return file_.read_at(first_ + offset, out);
    std::size_t done = 0;
    std::uint8_t header[16];
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        const std::uint64_t sector = at / sector_bytes, within = at % sector_bytes;
        const std::uint64_t base = first_ + sector * raw_sector_bytes;
        const auto got = file_.read_at(base, header);
        if (!got || *got < sizeof header) return std::nullopt;
        const std::uint64_t user = header[15] == 2 ? 24 : 16;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size() - done, sector_bytes - within));
        const auto read = file_.read_at(base + user + within, out.subspan(done, count));
        if (!read || *read < count) return std::nullopt;
        done += count;
    }
    return done;
}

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
        report.archive_failed("High Sierra file system without its primary volume descriptor");
        return;
    }
    const bytes pvd(*primary);
    const std::uint64_t block = le16(pvd, 136);
    if (block != 512 && block != 1024 && block != 2048) {
        report.archive_failed("High Sierra file system of " + std::to_string(block) +
                              "-byte blocks: not read");
        return;
    }
    std::string label(reinterpret_cast<const char*>(pvd.data() + 48), 32);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    report.note("High Sierra file system" + (label.empty() ? "" : ", volume " + label));
    const auto root = parse_record(pvd.subspan(180, 34));
    if (!root || !(root->flags & 0x02)) {
        report.archive_failed("High Sierra file system with a damaged root folder record");
        return;
    }
    walker(image, output, report, block).folder(*root, "", 0);
}

}  // namespace archive::cd
