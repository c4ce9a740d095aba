// Reading an UltraCompressor II archive's header and its decoded central directory. All numbers
// are little-endian.
//
//   archive   := file-head archive-head object* directory file-head-copy [protection]
//   file-head := "UC2" 1A length:4 length2:4 (length + 0x01B2C3D4) protected:1
//   archive-head := directory-volume:4 directory-offset:4 directory-check:2 busy:1
//                made-by:2 needed:2 0:1
//   directory := compression (master 1: none) the directory's compressed bytes
//   compression := compressed-length:4 method:2 master:4
//   location  := volume:4 offset:4                     (offset from the file's start)
//
// The directory, decoded:
//
//   listing   := entry* 04 tail
//   entry     := 01 os-meta index:4                    a folder
//              | 02 os-meta size:4 check:2 compression location   a file
//              | 03 master-meta compression location   a master (built-in dictionary when
//                                                      its own master is DEDEDEDE)
//   os-meta   := parent:4 attributes:1 time:2 date:2 name:11 (8.3, blank-padded) hidden:1
//                tagged:1 [tag*] (tags follow when tagged is not 0)
//   tag       := name:16 (zero-ended) size:4 more:1 data:size
//                ("AIP:Win95 LongN" the long name, "AIP:Comment" a comment)
//   master-meta := index:4 key:4 referring-length:4 referring-count:4 length:2 check:2
//   tail      := beta:1 lock:1 serial:4 label:11
#include "archive/uc2/uc2_directory.h"

#include <algorithm>
#include <cstring>

namespace archive::uc2 {
namespace {

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The text of a fixed field: up to its first zero, trailing blanks dropped.
std::string field_text(std::span<const std::uint8_t> field) {
    std::size_t end = 0;
    while (end < field.size() && field[end] != 0) ++end;
    while (end > 0 && field[end - 1] == ' ') --end;
    return std::string(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(end));
}

class reader {
  public:
    explicit reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // The next count bytes, or an empty span (and the reader failed) when fewer are left.
    std::span<const std::uint8_t> take(std::size_t count) {
        if (failed_ || bytes_.size() - at_ < count) {
            failed_ = true;
            return {};
        }
        const auto part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }
    bool failed() const { return failed_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

constexpr std::size_t os_meta_size = 22;
constexpr std::size_t compression_size = 10;
constexpr std::size_t location_size = 8;
constexpr std::size_t tag_head_size = 21;
constexpr std::size_t master_meta_size = 20;
constexpr std::size_t tail_size = 17;

compressed_data read_compression(std::span<const std::uint8_t> compression,
                                 std::span<const std::uint8_t> location) {
    compressed_data data;
    data.length = u32(compression, 0);
    data.method = u16(compression, 4);
    data.master = u32(compression, 6);
    data.volume = u32(location, 0);
    data.offset = u32(location, 4);
    return data;
}

// The tags after an entry's os-meta; false when they run past the directory.
bool read_tags(reader& in, directory_entry& entry) {
    for (;;) {
        const auto head = in.take(tag_head_size);
        if (in.failed()) return false;
        const std::string name = field_text(head.first(16));
        const auto data = in.take(u32(head, 16));
        if (in.failed()) return false;
        if (name == "AIP:Win95 LongN") entry.long_name = field_text(data);
        if (name == "AIP:Comment") entry.comment = field_text(data);
        if (head[20] == 0) return true;
    }
}

}  // namespace

decoding::result<archive_header> parse_archive_header(std::span<const std::uint8_t> head) {
    const auto not_uc2 = [] { return decoding::damaged("not a UC2 archive"); };
    if (head.size() < header_size || std::memcmp(head.data(), "UC2\x1a", 4) != 0) return not_uc2();
    archive_header header;
    header.component_length = u32(head, 4);
    if (u32(head, 8) != static_cast<std::uint32_t>(header.component_length + 0x01B2C3D4u))
        return not_uc2();
    header.damage_protected = head[12] != 0;
    header.directory_volume = u32(head, 13);
    header.directory_offset = u32(head, 17);
    header.directory_check = u16(head, 21);
    header.busy = head[23] != 0;
    header.made_by = u16(head, 24);
    header.needed = u16(head, 26);
    return header;
}

decoding::result<directory> parse_directory(std::span<const std::uint8_t> bytes) {
    directory listing;
    reader in(bytes);
    const auto cut = [] {
        return decoding::damaged("its central directory is damaged: an entry is cut off");
    };
    for (;;) {
        const auto type = in.take(1);
        if (in.failed()) return cut();
        if (type[0] == 4) break;
        if (type[0] == 3) {
            const auto meta = in.take(master_meta_size);
            const auto compression = in.take(compression_size);
            const auto location = in.take(location_size);
            if (in.failed()) return cut();
            master_entry master;
            master.index = u32(meta, 0);
            master.length = u16(meta, 16);
            master.data = read_compression(compression, location);
            if (master.data.master == 0xDEDEDEDEu) master.data.master = super_master_id;
            listing.masters.push_back(master);
            continue;
        }
        if (type[0] != 1 && type[0] != 2)
            return decoding::damaged("its central directory is damaged: an entry of unknown type " +
                                     std::to_string(type[0]));
        directory_entry entry;
        entry.folder = type[0] == 1;
        const auto meta = in.take(os_meta_size);
        if (in.failed()) return cut();
        entry.parent = u32(meta, 0);
        entry.attributes = meta[4];
        entry.dos_date_time = u32(meta, 5);
        const std::string name = field_text(meta.subspan(9, 8));
        const std::string extension = field_text(meta.subspan(17, 3));
        entry.short_name = extension.empty() ? name : name + "." + extension;
        entry.hidden = meta[20] != 0;
        const bool tagged = meta[21] != 0;
        if (entry.folder) {
            const auto index = in.take(4);
            if (in.failed()) return cut();
            entry.index = u32(index, 0);
        } else {
            const auto file_meta = in.take(6);
            const auto compression = in.take(compression_size);
            const auto location = in.take(location_size);
            if (in.failed()) return cut();
            entry.size = u32(file_meta, 0);
            entry.check = u16(file_meta, 4);
            entry.data = read_compression(compression, location);
        }
        if (tagged && !read_tags(in, entry)) return cut();
        listing.entries.push_back(std::move(entry));
    }
    const auto tail = in.take(tail_size);
    if (in.failed()) return cut();
    listing.label = field_text(tail.subspan(6, 11));
    return listing;
}

}  // namespace archive::uc2
