// ARC/PAK member header parse.
//
// Byte grammar (little endian):
//   header      := 0x1A method:u8 rest
//   method 0    := end of archive; no rest
//   method 1    := name[13] compressed_size:u32 date:u16 time:u16 crc:u16            (25 bytes)
//   method 2..  := name[13] compressed_size:u32 date:u16 time:u16 crc:u16 original_size:u32
//                                                                                    (29 bytes)
// name: up to 12 characters of an 8.3 name, NUL-padded; bytes past the first NUL are ignored.
// The member's data (compressed_size bytes) follows its header.
#include "archive/arc/arc_header.h"

#include "archive/decoding/le_cursor.h"

namespace archive::arc {

std::size_t header_rest_size(std::uint8_t method) {
    if (method == 0) return 0;
    return method == 1 ? old_header_size - 2 : full_header_size - 2;
}

std::optional<arc_member_header> parse_member_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != header_mark) return std::nullopt;
    arc_member_header header;
    header.method = bytes[1];
    if (header.method == 0) return header;
    if (bytes.size() < 2 + header_rest_size(header.method)) return std::nullopt;
    std::size_t name_length = 0;
    while (name_length < 13 && bytes[2 + name_length] != 0) ++name_length;
    if (name_length > 12) name_length = 12;  // the thirteenth byte is always the terminator
    header.name.assign(reinterpret_cast<const char*>(bytes.data() + 2), name_length);
    decoding::le_cursor fields(bytes);
    header.compressed_size = fields.u32_at(15);
    header.dos_date = fields.u16_at(19);
    header.dos_time = fields.u16_at(21);
    header.crc = fields.u16_at(23);
    header.original_size = header.method == 1 ? header.compressed_size : fields.u32_at(25);
    return header;
}

}  // namespace archive::arc
