// Byte grammar (little-endian):
//
//   archive  "HLSQZ" version:u8 ('1') system:u8 (0 DOS, 1 OS/2, ... 6 Unix) flags:u8 block*
//   block    0                                   the end of the archive
//            1 original:u16 packed:u16 flags:u8 crc32:u32 data[packed]  the archive's comment
//            2 size:u16 crc32:u32                the password's check: the members are encrypted
//            3-17 size:u16 data[size]            other blocks
//            size:u8 (18 or more) checksum:u8 member-header[size] data[packed]
//   member-header  flags:u8 (method in the low nibble) packed:u32 original:u32
//                  date-time:u32 (DOS time low, date high) attributes:u8 crc32:u32
//                  name[size - 18]
//   checksum the sum of the member header's bytes, modulo 256
#include "archive/sqz/sqz_header.h"

#include <cstring>

namespace archive::sqz {

namespace {

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

}  // namespace

bool is_archive_header(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= archive_header_size && std::memcmp(bytes.data(), "HLSQZ", 5) == 0;
}

decoding::result<member_header> parse_member_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes.size() < std::size_t{2} + bytes[0])
        return decoding::cut_short("the archive ends inside a member header");
    const std::size_t size = bytes[0];
    const auto fields = bytes.subspan(2, size);
    std::uint8_t sum = 0;
    for (const std::uint8_t b : fields) sum = static_cast<std::uint8_t>(sum + b);
    if (sum != bytes[1] || size < first_member_size)
        return decoding::damaged("its checksum is wrong");
    member_header h;
    h.flags = fields[0];
    h.method = fields[0] & 0x0F;
    h.packed_size = le32(fields, 1);
    h.original_size = le32(fields, 5);
    h.dos_date_time = le32(fields, 9);
    h.attributes = fields[13];
    h.crc = le32(fields, 14);
    h.name.assign(fields.begin() + first_member_size, fields.end());
    h.size = 2 + size;
    return h;
}

}  // namespace archive::sqz
