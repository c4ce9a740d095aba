// Byte grammar (little-endian):
//
//   archive  "HA" count:u16 member{count, deleted ones not counted}
//   member   kind:u8 packed:u32 original:u32 crc32:u32 time:u32 path:bytes 0 name:bytes 0
//            machine_length:u8 machine[machine_length] data[packed]
//   kind     version << 4 | method (0 CPY, 1 ASC, 2 HSC, 14 DIR, 15 special); 0xFF marks a
//            deleted member, whose header and data are still there
//   time     seconds since 1970 (UTC)
//   path     folders each ending 0xFF ("GAMES" FF "DOOM" FF), empty for the archive's root
//   machine  1 attributes:u8 (the DOS version), or 2 mode:u16 uid:u16 gid:u16 (Unix)
#include "archive/ha/ha_header.h"

#include <algorithm>

namespace archive::ha {

namespace {

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

}  // namespace

decoding::result<member_header> parse_member_header(std::span<const std::uint8_t> bytes) {
    const auto cut = [&] {
        return bytes.size() < most_member_header_size
                   ? decoding::cut_short("the archive ends inside a member header")
                   : decoding::damaged("its path and name run past " +
                                       std::to_string(most_member_header_size) + " bytes");
    };
    if (bytes.size() < fixed_member_header_size) return cut();
    member_header h;
    h.deleted = bytes[0] == 0xFF;
    h.version = bytes[0] >> 4;
    h.method = bytes[0] & 0x0F;
    h.packed_size = le32(bytes, 1);
    h.original_size = le32(bytes, 5);
    h.crc = le32(bytes, 9);
    h.unix_time = le32(bytes, 13);
    std::size_t at = fixed_member_header_size;
    for (std::string* text : {&h.path, &h.name}) {
        const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), 0);
        if (end == bytes.end()) return cut();
        text->assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<std::size_t>(end - bytes.begin()) + 1;
    }
    if (at >= bytes.size()) return cut();
    const std::size_t machine_length = bytes[at++];
    if (at + machine_length > bytes.size()) return cut();
    if (machine_length >= 1) h.machine_kind = bytes[at];
    if (machine_length >= 2 && h.machine_kind == 1) h.attributes = bytes[at + 1];
    h.size = at + machine_length;
    return h;
}

std::string method_name(std::uint8_t method) {
    switch (method) {
        case method_copy:
            return "CPY";
        case method_asc:
            return "ASC";
        case method_hsc:
            return "HSC";
        case method_folder:
            return "DIR";
        case method_special:
            return "special";
        default:
            return std::to_string(method);
    }
}

}  // namespace archive::ha
