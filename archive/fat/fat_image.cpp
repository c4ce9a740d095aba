// FAT12/FAT16 disk reader. Byte grammar (numbers little endian):
//   boot sector: jump:3 oem:8 BPB{bytes-per-sector:2 sectors-per-cluster:1 reserved:2 fats:1
//                root-entries:2 total16:2 media:1 sectors-per-fat:2 ...; total32:4 at 0x20}
//   then reserved sectors, the FATs, the root directory (root-entries x 32 bytes), the data
//   area of clusters numbered from 2.
//   FAT12 entry N: 12 bits at byte N + N/2 (odd N the high 12 bits); FAT16 entry N: 16 bits at
//   2N. >= 0xFF8 (0xFFF8) ends a chain, 0xFF7 (0xFFF7) is a bad cluster, 0 is free.
//   directory entry (32 bytes): name:8 extension:3 attributes:1 (0x08 label, 0x10 folder,
//   0x0F long-name part) case:1 (0x08 base, 0x10 extension in lower case) reserved:9 time:2
//   date:2 first-cluster:2 size:4; first name byte
//   0x00 ends the directory, 0xE5 marks a deleted entry, 0x05 stands for a real 0xE5.
//   Long-name parts before a short entry give its long name (fat_long_names.cpp).
// DOS 1 disks have no BPB: FAT[0] (the first byte of sector 1) holds the media byte, and media
// byte and image size give the geometry.
#include "archive/fat/fat_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive/cp437.h"
#include "archive/decoding/le_cursor.h"
#include "archive/fat/fat_long_names.h"

namespace archive::fat {
namespace {

// Why a read of the image failed: the host's error in errno, or, when the image read back
// shorter than it was, that it changed while being read.
std::string image_read_problem(bool changed) {
    const int error = errno;
    return std::string("cannot read the image: ") +
           (changed ? "it changed while being read" : std::strerror(error));
}

bool power_of_two(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

struct dos1_disk {
    std::uint8_t media;
    std::uint32_t size;
    fat_geometry geometry;
};

// The standard floppy formats, for disks whose boot sector holds no BPB.
const dos1_disk dos1_disks[] = {
    {0xFE, 163840, {512, 1, 1, 2, 64, 1, 320, 0xFE}},
    {0xFC, 184320, {512, 1, 1, 2, 64, 2, 360, 0xFC}},
    {0xFF, 327680, {512, 2, 1, 2, 112, 1, 640, 0xFF}},
    {0xFD, 368640, {512, 2, 1, 2, 112, 2, 720, 0xFD}},
    {0xF9, 737280, {512, 2, 1, 2, 112, 3, 1440, 0xF9}},
    {0xF9, 1228800, {512, 1, 1, 2, 224, 7, 2400, 0xF9}},
    {0xF0, 1474560, {512, 1, 1, 2, 224, 9, 2880, 0xF0}},
    {0xF0, 2949120, {512, 2, 1, 2, 240, 9, 5760, 0xF0}},
};

bool plausible(const fat_geometry& g) {
    if (!power_of_two(g.bytes_per_sector) || g.bytes_per_sector < 128 || g.bytes_per_sector > 4096)
        return false;
    if (!power_of_two(g.sectors_per_cluster) || g.sectors_per_cluster > 128) return false;
    if (g.reserved_sectors == 0 || g.fat_count == 0 || g.fat_count > 4) return false;
    if (g.root_entries == 0 || g.sectors_per_fat == 0) return false;
    if (g.media != 0xF0 && g.media < 0xF8) return false;
    const std::uint64_t root_sectors =
        (std::uint64_t{g.root_entries} * 32 + g.bytes_per_sector - 1) / g.bytes_per_sector;
    const std::uint64_t data =
        g.reserved_sectors + std::uint64_t{g.fat_count} * g.sectors_per_fat + root_sectors;
    return g.total_sectors > data;
}

}  // namespace

std::optional<fat_geometry> fat_geometry_of(std::span<const std::uint8_t> image) {
    return fat_geometry_of(image, image.size());
}

std::optional<fat_geometry> fat_geometry_of(std::span<const std::uint8_t> image,
                                            std::uint64_t image_size) {
    if (image.size() < 512 || image_size < image.size()) return std::nullopt;
    fat_geometry g;
    decoding::le_cursor boot(image);
    g.bytes_per_sector = boot.u16_at(0x0B);
    g.sectors_per_cluster = boot.u8_at(0x0D);
    g.reserved_sectors = boot.u16_at(0x0E);
    g.fat_count = boot.u8_at(0x10);
    g.root_entries = boot.u16_at(0x11);
    g.total_sectors = boot.u16_at(0x13);
    g.media = boot.u8_at(0x15);
    g.sectors_per_fat = boot.u16_at(0x16);
    if (g.total_sectors == 0) g.total_sectors = boot.u32_at(0x20);
    const bool jump = image[0] == 0xEB || image[0] == 0xE9 || image[0] == 0x69;
    if (jump && plausible(g)) return g;
    // DOS 1: the media byte opens the first FAT, followed by two 0xFF bytes.
    if (image.size() >= 515 && image[513] == 0xFF && image[514] == 0xFF) {
        const std::uint8_t media = image[512];
        for (const auto& disk : dos1_disks)
            if (disk.media == media && disk.size == image_size) return disk.geometry;
        // A DOS 1 disk cut short after its last used track.
        for (const auto& disk : dos1_disks)
            if (disk.media == media && disk.size <= 368640 && image_size < disk.size &&
                image_size >= 4096)
                return disk.geometry;
    }
    return std::nullopt;
}

namespace {

class fat_volume {
  public:
    fat_volume(const decoding::archive_input& disk, const std::vector<bool>& lost_sectors,
               const fat_geometry& g)
        : disk_(disk), memory_(disk.in_memory()), lost_sectors_(lost_sectors) {
        const std::uint64_t sector = g.bytes_per_sector;
        fat_offset_ = std::uint64_t{g.reserved_sectors} * sector;
        fat_bytes_ = std::uint64_t{g.sectors_per_fat} * sector;
        root_offset_ = fat_offset_ + std::uint64_t{g.fat_count} * fat_bytes_;
        root_bytes_ = std::uint64_t{g.root_entries} * 32;
        const std::uint64_t root_sectors = (root_bytes_ + sector - 1) / sector;
        data_offset_ = root_offset_ + root_sectors * sector;
        cluster_bytes_ = std::uint64_t{g.sectors_per_cluster} * sector;
        cluster_count_ = static_cast<std::uint32_t>(
            (std::uint64_t{g.total_sectors} * sector - data_offset_) / cluster_bytes_);
        // The FAT must have an entry for every cluster; a shorter FAT bounds the disk.
        const std::uint64_t fat_entries = fat12() ? fat_bytes_ * 2 / 3 : fat_bytes_ / 2;
        if (fat_entries < std::uint64_t{cluster_count_} + 2)
            cluster_count_ = fat_entries > 2 ? static_cast<std::uint32_t>(fat_entries - 2) : 0;
    }

    bool fat12() const { return cluster_count_ < 4085; }
    bool fat32() const { return cluster_count_ >= 65525; }
    std::uint32_t cluster_count() const { return cluster_count_; }
    std::uint64_t cluster_bytes() const { return cluster_bytes_; }
    bool valid_cluster(std::uint32_t c) const { return c >= 2 && c < cluster_count_ + 2; }
    std::uint64_t root_offset() const { return root_offset_; }
    std::uint64_t root_bytes() const { return root_bytes_; }
    bool fat_lost() const { return lost(fat_offset_, fat_bytes_); }

    // True when any byte of the range is past the end of the image or in a lost sector.
    bool lost(std::uint64_t offset, std::uint64_t length) const {
        return range_lost(disk_.size(), lost_sectors_, offset, length);
    }

    // Takes the part of the FAT that has entries for the disk's clusters: from memory as it
    // lies, from a file read once (at most 128 KB on FAT16). False when the host cannot read it.
    bool load_fat() {
        const std::uint64_t entries = std::uint64_t{cluster_count_} + 2;
        const std::uint64_t wanted = std::min<std::uint64_t>(
            fat12() ? entries + entries / 2 + 2 : entries * 2, disk_.size() - fat_offset_);
        if (!memory_.empty()) {
            fat_ = memory_.subspan(fat_offset_, wanted);
            return true;
        }
        fat_copy_.resize(wanted);
        if (!read(fat_offset_, fat_copy_)) return false;
        fat_ = fat_copy_;
        return true;
    }

    // The next cluster of a chain; end_of_chain, or bad_entry for bad/free/unreadable entries.
    static constexpr std::uint32_t end_of_chain = 0xFFFFFFFF;
    static constexpr std::uint32_t bad_entry = 0xFFFFFFFE;
    std::uint32_t next(std::uint32_t c) const {
        const std::uint64_t at = fat12() ? c + c / 2 : std::uint64_t{c} * 2;
        if (at + 2 > fat_.size()) return bad_entry;
        if (!lost_sectors_.empty() && lost(fat_offset_ + at, 2)) return bad_entry;
        std::uint32_t value = decoding::le_cursor(fat_).u16_at(at);
        if (fat12()) {
            value = (c & 1) ? value >> 4 : value & 0x0FFF;
            if (value >= 0xFF8) return end_of_chain;
            if (value == 0xFF7 || value == 0) return bad_entry;
        } else {
            if (value >= 0xFFF8) return end_of_chain;
            if (value == 0xFFF7 || value == 0) return bad_entry;
        }
        return value;
    }
    std::uint64_t cluster_offset(std::uint32_t c) const {
        return data_offset_ + std::uint64_t{c - 2} * cluster_bytes_;
    }
    bool cluster_lost(std::uint32_t c) const { return lost(cluster_offset(c), cluster_bytes_); }
    // The bytes of a range that is not lost, at most run_limit long: where they lie when the
    // disk is in memory, else read from the file into a buffer of the volume's, valid until
    // the next call. Short ranges come from a window of window_size bytes read at once, so
    // that the small files and folders lying one after another on a disk cost one pread
    // between them; longer ones are read on their own. Nothing when the host cannot read them.
    static constexpr std::size_t run_limit = 1 << 20;
    static constexpr std::size_t window_size = 64 << 10;
    std::optional<std::span<const std::uint8_t>> view(std::uint64_t offset, std::size_t length) {
        if (!memory_.empty()) return memory_.subspan(offset, length);
        if (offset >= window_offset_ && offset - window_offset_ + length <= window_.size())
            return std::span<const std::uint8_t>(window_).subspan(offset - window_offset_, length);
        if (length <= window_size / 2) {
            window_.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(window_size, disk_.size() - offset)));
            window_offset_ = offset;
            if (!read(offset, window_)) {
                window_.clear();
                return std::nullopt;
            }
            return std::span<const std::uint8_t>(window_).subspan(0, length);
        }
        run_.resize(length);
        if (!read(offset, run_)) return std::nullopt;
        return std::span<const std::uint8_t>(run_);
    }
    // Fills out from the range at offset (not lost); false when the host cannot read it whole.
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const {
        if (!memory_.empty()) {
            const auto from = memory_.subspan(offset, out.size());
            std::copy(from.begin(), from.end(), out.begin());
            return true;
        }
        const auto got = disk_.read_at(offset, out);
        return got && *got == out.size();
    }

  private:
    const decoding::archive_input& disk_;
    std::span<const std::uint8_t> memory_;  // the whole disk when in memory, else empty
    const std::vector<bool>& lost_sectors_;
    std::span<const std::uint8_t> fat_;  // the first FAT, as far as entries are needed
    std::vector<std::uint8_t> fat_copy_;
    std::vector<std::uint8_t> window_;  // the disk from window_offset_ on, read at once
    std::uint64_t window_offset_ = 0;
    std::vector<std::uint8_t> run_;  // the last longer range read
    std::uint64_t fat_offset_ = 0, fat_bytes_ = 0, root_offset_ = 0, root_bytes_ = 0;
    std::uint64_t data_offset_ = 0, cluster_bytes_ = 0;
    std::uint32_t cluster_count_ = 0;
};

// Follows a chain, calling visit for each cluster, and stamps each cluster with the walk's
// stamp; walkers names the member each earlier walk was for, by stamp. Returns the problem that
// stopped it early (empty when the chain ended properly or visit asked to stop): a cluster an
// earlier walk stamped belongs to another member as well (cross-linked).
template <typename Visit>
std::string walk_chain(const fat_volume& volume, std::uint32_t first,
                       std::vector<std::uint32_t>& stamps, std::uint32_t stamp,
                       const std::vector<std::string>& walkers, Visit visit) {
    std::uint32_t c = first;
    for (;;) {
        if (!volume.valid_cluster(c)) return "damaged: cluster chain points off the disk";
        if (stamps[c] == stamp) return "damaged: cluster chain loops";
        if (stamps[c] != 0)
            return "damaged: cross-linked with " +
                   (stamps[c] < walkers.size()
                        ? dos_display_name(walkers[stamps[c]], name_encoding::utf8)
                        : std::string("another member"));
        stamps[c] = stamp;
        if (volume.cluster_lost(c)) return "damaged: data lost from the image";
        if (!visit(c)) return "";
        const std::uint32_t next = volume.next(c);
        if (next == fat_volume::end_of_chain) return "";
        if (next == fat_volume::bad_entry) return "damaged: cluster chain broken";
        c = next;
    }
}

std::string entry_name(std::span<const std::uint8_t> entry) {
    auto part = [&](std::size_t from, std::size_t length) {
        std::string text(reinterpret_cast<const char*>(entry.data() + from), length);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    // Windows NT marks an all-lower-case base or extension in the reserved byte (0x08, 0x10)
    // instead of writing a long name; mcopy writes and reads them so.
    auto lowered = [](std::string text, bool lower) {
        if (lower)
            for (char& ch : text)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return text;
    };
    std::string name = lowered(part(0, 8), entry[12] & 0x08);
    if (!name.empty() && static_cast<std::uint8_t>(name[0]) == 0x05) name[0] = '\xE5';
    const std::string extension = lowered(part(8, 3), entry[12] & 0x10);
    if (!extension.empty()) name += "." + extension;
    // Separators cannot be part of a DOS name: they never split one here.
    for (char& ch : name)
        if (ch == '/' || ch == '\\') ch = '_';
    return name;
}

struct pending_folder {
    std::string path;         // "" for the root, else "DOCS\\SUB": as handed to the output
    std::string short_path;   // its 8.3 names, as the disk stores them
    bool long_names = false;  // a long name on the way: path is UTF-8, else the OEM bytes
    std::uint32_t first_cluster = 0;
    int depth = 0;
    name_encoding encoding() const {
        return long_names ? name_encoding::utf8 : name_encoding::cp437;
    }
    std::string utf8_path() const { return long_names ? path : utf8_from_cp437(path); }
};

class fat_extraction {
  public:
    fat_extraction(fat_volume& volume, member_output& output, extraction_report& report)
        : volume_(volume),
          output_(output),
          report_(report),
          stamps_(volume.cluster_count() + 2, 0),
          folder_seen_(volume.cluster_count() + 2, false) {}

    void run() {
        output_.set_name_encoding(encoding_);
        std::vector<pending_folder> folders{{"", "", false, 0, 0}};
        while (!folders.empty()) {
            const pending_folder folder = folders.back();
            folders.pop_back();
            const std::vector<std::uint8_t> entries = read_folder(folder);
            fat_long_name long_name;
            for (std::size_t at = 0; at + 32 <= entries.size(); at += 32) {
                const std::span<const std::uint8_t> entry(entries.data() + at, 32);
                if (entry[0] == 0x00) break;
                if (entry[0] == 0xE5) {
                    long_name.reset();
                    continue;
                }
                const std::uint8_t attributes = entry[11];
                if ((attributes & 0x0F) == 0x0F) {
                    long_name.add(entry);
                    continue;
                }
                if (attributes & 0x08) long_name.reset();
                // The long name when its entries check out, else the 8.3 name. A path of 8.3
                // names alone goes out as the disk's OEM bytes; one with a long name on it, in
                // UTF-8, with its 8.3 path beside it.
                const auto long_form = long_name.take(entry);
                const std::string short_form = entry_name(entry);
                if (attributes & 0x08) {
                    if (folder.path.empty() && !(attributes & 0x10)) {
                        std::string label(reinterpret_cast<const char*>(entry.data()), 11);
                        while (!label.empty() && label.back() == ' ') label.pop_back();
                        report_.note("Volume label: " + label);
                    }
                    continue;
                }
                const std::string& shown = long_form ? *long_form : short_form;
                if (shown == "." || shown == ".." || shown.empty()) continue;
                const auto joined = [](const std::string& above, const std::string& name) {
                    return above.empty() ? name : above + "\\" + name;
                };
                const std::string short_path = joined(folder.short_path, short_form);
                const bool is_short = !long_form && !folder.long_names;
                const std::string path =
                    is_short ? short_path
                             : joined(folder.utf8_path(),
                                      long_form ? *long_form : utf8_from_cp437(short_form));
                const name_encoding encoding =
                    is_short ? name_encoding::cp437 : name_encoding::utf8;
                name_in_hand(encoding, path);
                decoding::le_cursor fields(entry);
                const std::uint32_t first = fields.u16_at(0x1A);
                member_header described;
                described.name = path;
                described.encoding = encoding;
                if (!is_short) described.stored_name = short_path;
                described.folder = (attributes & 0x10) != 0;
                if (!described.folder) described.size = fields.u32_at(0x1C);
                described.dos_date_time = fields.u32_at(0x16);
                described.attributes = attributes;
                output_.describe_member(described);
                if (attributes & 0x10) {
                    output_.make_directory(path);
                    if (first == 0) {
                        // Only ".." names the root so; a folder's own entries must lie somewhere.
                        report_.member_damaged(path,
                                               "damaged: folder without clusters (first "
                                               "cluster 0): its files cannot be read");
                    } else if (!volume_.valid_cluster(first)) {
                        report_.member_damaged(path, "damaged: folder points off the disk");
                    } else if (folder_seen_[first]) {
                        report_.member_damaged(path, "damaged: folder loops back on itself");
                    } else if (folder.depth >= 32) {
                        report_.member_damaged(path, "damaged: folders nested too deep");
                    } else {
                        folder_seen_[first] = true;
                        folders.push_back({path, short_path, !is_short, first, folder.depth + 1});
                    }
                    continue;
                }
                extract_file(path, first, fields.u32_at(0x1C), time_of(fields.u32_at(0x16)));
            }
        }
    }

  private:
    // The time of an entry's DOS time and date (time:2 date:2 as they lie); files copied onto
    // a disk together mostly share them, and the conversion looks at the time zone each time.
    std::int64_t time_of(std::uint32_t time_and_date) {
        if (time_and_date != last_time_and_date_ || !has_last_time_) {
            last_time_ = unix_time_of_dos(static_cast<std::uint16_t>(time_and_date >> 16),
                                          static_cast<std::uint16_t>(time_and_date & 0xFFFF));
            last_time_and_date_ = time_and_date;
            has_last_time_ = true;
        }
        return last_time_;
    }

    std::vector<std::uint8_t> read_folder(const pending_folder& folder) {
        std::vector<std::uint8_t> entries;
        if (folder.first_cluster == 0) {
            entries.resize(volume_.root_bytes());
            if (!read(volume_.root_offset(), entries)) {
                report_.archive_failed(read_problem_);
                entries.clear();
            }
            return entries;
        }
        std::string problem = walk_chain(
            volume_, folder.first_cluster, stamps_, new_walk(folder.utf8_path()), walkers_,
            [&](std::uint32_t c) {
                const auto bytes = view(volume_.cluster_offset(c), volume_.cluster_bytes());
                if (!bytes) {
                    problem_of_visit_ = read_problem_;
                    return false;
                }
                entries.insert(entries.end(), bytes->begin(), bytes->end());
                return entries.size() < 65536 * 32;  // DOS's limit on entries per folder
            });
        if (problem.empty()) problem = std::exchange(problem_of_visit_, {});
        if (!problem.empty()) {
            name_in_hand(folder.encoding(), folder.path);
            report_.member_damaged(folder.path, problem);
        }
        return entries;
    }

    // Reads a range that is not lost; false (nothing) with read_problem_ set when the host
    // cannot.
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) {
        errno = 0;
        if (volume_.read(offset, out)) return true;
        read_failed();
        return false;
    }
    std::optional<std::span<const std::uint8_t>> view(std::uint64_t offset, std::size_t length) {
        errno = 0;
        auto bytes = volume_.view(offset, length);
        if (!bytes) read_failed();
        return bytes;
    }
    void read_failed() { read_problem_ = image_read_problem(errno == 0); }

    // Tells the output how the names of the member about to be named are written, and keeps
    // the member's name in UTF-8 for the notes of later members.
    void name_in_hand(name_encoding encoding, const std::string& path) {
        if (encoding != encoding_) output_.set_name_encoding(encoding_ = encoding);
        utf8_in_hand_ = encoding == name_encoding::utf8 ? path : utf8_from_cp437(path);
    }

    // The stamp of a new walk over the chain of the member at path (UTF-8).
    std::uint32_t new_walk(const std::string& path) {
        walkers_.resize(++stamp_ + 1);
        walkers_[stamp_] = path;
        return stamp_;
    }

    void extract_file(const std::string& path, std::uint32_t first, std::uint32_t size,
                      std::int64_t time) {
        if (size > std::uint64_t{volume_.cluster_count()} * volume_.cluster_bytes()) {
            report_.member_damaged(path, "damaged: size larger than the disk");
            return;
        }
        if (size > 0 && !volume_.valid_cluster(first)) {
            report_.member_damaged(path, "damaged: cluster chain points off the disk");
            return;
        }
        if (!output_.open_member(path, size)) return;
        output_.set_member_time(time);
        std::uint64_t remaining = size;
        bool written = true;
        std::string problem;
        // Clusters that follow one another on the disk are handed on as one piece (up to
        // run_limit), so a file laid out in one run goes to the host in few writes. A disk file
        // is read with pread rather than mapped: writing from a mapping costs the kernel a
        // page fault per page, more than the copy.
        constexpr std::uint64_t run_limit = fat_volume::run_limit;
        std::uint64_t run_offset = 0, run_length = 0;
        auto write_run = [&] {
            if (run_length == 0) return written;
            const auto piece = view(run_offset, static_cast<std::size_t>(run_length));
            run_length = 0;
            if (!piece) {
                problem_of_visit_ = read_problem_;
                return false;
            }
            written = output_.write_member(*piece);
            return written;
        };
        if (size > 0) {
            problem = walk_chain(
                volume_, first, stamps_, new_walk(utf8_in_hand_), walkers_, [&](std::uint32_t c) {
                    const std::uint64_t piece = std::min(remaining, volume_.cluster_bytes());
                    const std::uint64_t offset = volume_.cluster_offset(c);
                    if (run_length > 0 &&
                        (offset != run_offset + run_length || run_length + piece > run_limit) &&
                        !write_run())
                        return false;
                    if (run_length == 0) run_offset = offset;
                    run_length += piece;
                    remaining -= piece;
                    return remaining > 0;
                });
            if (problem.empty()) write_run();
            if (problem.empty()) problem = std::exchange(problem_of_visit_, {});
        }
        if (!written) {
            output_.close_member(false);
            return;
        }
        if (problem.empty() && remaining > 0)
            problem = "damaged: cluster chain shorter than the file";
        if (!problem.empty()) report_.member_damaged(path, problem);
        output_.close_member(problem.empty());
    }

    fat_volume& volume_;
    member_output& output_;
    extraction_report& report_;
    std::vector<std::uint32_t> stamps_;  // by cluster: the walk that took it, 0 for none
    std::uint32_t stamp_ = 0;
    std::vector<std::string> walkers_;  // by stamp: the member each walk was for (UTF-8)
    name_encoding encoding_ = name_encoding::cp437;  // of the names the output is handed
    std::string utf8_in_hand_;                       // the member being read, in UTF-8
    std::vector<bool> folder_seen_;
    std::string read_problem_;      // why the last read failed
    std::string problem_of_visit_;  // a read failure that stopped a chain's walk
    std::uint32_t last_time_and_date_ = 0;
    std::int64_t last_time_ = 0;
    bool has_last_time_ = false;
};

}  // namespace

namespace {

void extract_fat_volume(const decoding::archive_input& disk, const std::vector<bool>& lost_sectors,
                        std::span<const std::uint8_t> head, member_output& output,
                        extraction_report& report, std::string_view image) {
    const auto geometry = fat_geometry_of(head, disk.size());
    if (!geometry) {
        report.archive_failed("not a FAT disk image (no boot sector or media byte found)");
        return;
    }
    fat_volume volume(disk, lost_sectors, *geometry);
    output.describe_format(std::string(volume.fat32()   ? "FAT32"
                                       : volume.fat12() ? "FAT12"
                                                        : "FAT16") +
                           (image.empty() ? "" : ", ") + std::string(image));
    if (volume.fat32()) {
        report.archive_failed("FAT32 disks are not supported");
        return;
    }
    if (volume.cluster_count() == 0) {
        report.archive_damaged("damaged disk: no room for data");
        return;
    }
    const std::uint64_t disk_size =
        std::uint64_t{geometry->total_sectors} * geometry->bytes_per_sector;
    if (volume.fat_lost() || volume.lost(volume.root_offset(), volume.root_bytes())) {
        report.archive_damaged("damaged disk: the image is cut short before its files");
        return;
    }
    errno = 0;
    if (!volume.load_fat()) {
        report.archive_failed(image_read_problem(errno == 0));
        return;
    }
    if (disk.size() < disk_size)
        report.damage_noted("The image is cut short: " + std::to_string(disk_size - disk.size()) +
                            " bytes of the disk are missing");
    fat_extraction(volume, output, report).run();
}

}  // namespace

void extract_fat_image(const raw_disk& disk, member_output& output, extraction_report& report,
                       std::string_view image) {
    const decoding::memory_input input(disk.bytes);
    extract_fat_volume(input, disk.lost_sectors, disk.bytes, output, report, image);
}

void extract_fat_image(const decoding::archive_input& disk, member_output& output,
                       extraction_report& report) {
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(disk.size(), fat_head_size)));
    const auto got = disk.read_at(0, head);
    if (!got || *got != head.size()) {
        report.archive_failed(image_read_problem(got.has_value()));
        return;
    }
    extract_fat_volume(disk, {}, head, output, report, {});
}

}  // namespace archive::fat
