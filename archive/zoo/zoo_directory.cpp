// ZOO's headers, all numbers little-endian:
//
//   archive  := header entry ... ; the entries are a chain from header.first, each naming the
//               next, the last (next = 0) holding no member; each entry names its data
//   header   := text[20] tag:u32 (DC A7 C4 FD) first:u32 minus:u32 (first + minus = 0)
//               major:u8 minor:u8
//               [type:u8 comment_at:u32 comment_length:u16 version_data:u8]  unless first = 34
//   entry    := tag:u32 type:u8 (1 or 2) method:u8 (0 stored, 1 LZW, 2 lh5) next:u32
//               data_at:u32 date:u16 time:u16 crc:u16 size:u32 packed_size:u32 major:u8 minor:u8
//               deleted:u8 structure:u8 comment_at:u32 comment_length:u16 name[13] (NUL-ended)
//               type 2: variable_length:u16 time_zone:u8 entry_crc:u16 variable[variable_length]
//   variable := long_name_length:u8 folder_length:u8 long_name folder system:u16
//               attributes:u24 version_flags:u8 version:u16, each field there only when
//               variable_length reaches past it
//
// entry_crc is the CRC-16 of the whole entry with its own two bytes taken as zero. The data
// stands after a leader "@)#(" NUL that nothing reads.
#include "archive/zoo/zoo_directory.h"

#include <algorithm>
#include <vector>

#include "archive/decoding/crc.h"

namespace archive::zoo {
namespace {

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

std::string text_of(std::span<const std::uint8_t> b, std::size_t at, std::size_t length) {
    std::string text(reinterpret_cast<const char*>(b.data() + at), length);
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace

decoding::result<archive_header> parse_archive_header(std::span<const std::uint8_t> bytes) {
    const auto not_zoo = [] { return decoding::damaged("not a ZOO archive"); };
    if (bytes.size() < old_header_size || le32(bytes, 20) != zoo_tag) return not_zoo();
    archive_header header;
    header.first_entry = le32(bytes, 24);
    if (header.first_entry + le32(bytes, 28) != 0 || header.first_entry < old_header_size)
        return not_zoo();
    header.major_version = bytes[32];
    header.minor_version = bytes[33];
    if (header.first_entry != old_header_size) {
        if (bytes.size() < header_size || header.first_entry < header_size) return not_zoo();
        header.comment_at = le32(bytes, 35);
        header.comment_length = le16(bytes, 39);
        header.version_data = bytes[41];
    }
    return header;
}

decoding::result<directory_entry> parse_directory_entry(std::span<const std::uint8_t> bytes) {
    const auto cut = [] {
        return decoding::cut_short("the archive ends inside a directory entry");
    };
    if (bytes.size() < 4) return cut();
    if (le32(bytes, 0) != zoo_tag) return decoding::damaged("no entry tag");
    if (bytes.size() < old_entry_size) return cut();
    directory_entry e;
    e.type = bytes[4];
    if (e.type != 1 && e.type != 2)
        return decoding::damaged("entry type " + std::to_string(e.type));
    e.method = bytes[5];
    e.next = le32(bytes, 6);
    e.data_at = le32(bytes, 10);
    e.dos_date = le16(bytes, 14);
    e.dos_time = le16(bytes, 16);
    e.crc = le16(bytes, 18);
    e.size = le32(bytes, 20);
    e.packed_size = le32(bytes, 24);
    e.major_version = bytes[28];
    e.minor_version = bytes[29];
    e.deleted = bytes[30] != 0;
    e.comment_at = le32(bytes, 32);
    e.comment_length = le16(bytes, 36);
    e.short_name = text_of(bytes, 38, 13);
    e.length = old_entry_size;
    if (e.type == 1) return e;

    if (bytes.size() < entry_fixed_size) return cut();
    const std::size_t variable = le16(bytes, 51);
    e.time_zone = bytes[53];
    const std::uint16_t stored_crc = le16(bytes, 54);
    e.length = entry_fixed_size + variable;
    if (bytes.size() < e.length) return cut();
    const auto part = bytes.subspan(entry_fixed_size, variable);
    std::size_t at = 2;
    const std::size_t name_length = variable > 0 ? part[0] : 0;
    const std::size_t folder_length = variable > 1 ? part[1] : 0;
    if (at + name_length + folder_length > variable) {
        e.entry_crc_good = false;  // names running past the entry: damage
    } else {
        e.long_name = text_of(part, at, name_length);
        at += name_length;
        e.folder = text_of(part, at, folder_length);
        at += folder_length;
        if (variable >= at + 2) e.system = le16(part, at);
        if (variable >= at + 5)
            e.attributes = part[at + 2] | part[at + 3] << 8 | std::uint32_t{part[at + 4]} << 16;
        if (variable >= at + 8) {
            e.version_flags = part[at + 5];
            e.version = le16(part, at + 6);
        }
    }
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<long>(e.length));
    copy[54] = copy[55] = 0;
    e.entry_crc_good = e.entry_crc_good && archive::decoding::crc16_update(0, copy) == stored_crc;
    return e;
}

std::string directory_entry::path() const {
    const std::string& name = long_name.empty() ? short_name : long_name;
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string method_name(std::uint8_t method) {
    switch (method) {
        case 0:
            return "stored";
        case 1:
            return "LZW";
        case 2:
            return "LZH";
        default:
            return "method " + std::to_string(method);
    }
}

}  // namespace archive::zoo
