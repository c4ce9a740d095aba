// ZIP local header and data descriptor parser. Byte grammar (all numbers little endian):
//   local header:    "PK\3\4" needed:2 flags:2 method:2 time:2 date:2 crc:4 compressed:4
//                    original:4 name-length:2 extra-length:2 name extra, then the data
//   extra field:     { tag:2 size:2 data }
//     0x5455 "UT":   flags:1 (bit 0: modification time present) mtime:4 ...
//     0x5855 "UX":   atime:4 mtime:4 [uid:2 gid:2]
//     0x000D Unix:   atime:4 mtime:4 uid:2 gid:2 ...
//   data descriptor (after the data when flags bit 3 is set):
//                    ["PK\7\8"] crc:4 compressed:4|8 original:4|8 (8-byte sizes for ZIP64
//                    members); the CRC-32 comes first either way, so only the signature matters
//                    for finding it.
#include "archive/zip/zip_local_header.h"

#include <array>
#include <span>
#include <vector>

#include "archive/zip/zip_fields.h"

namespace archive::zip {
namespace {

constexpr std::size_t fixed_size = 30;
// The header is read with this much after its fixed part, which holds the name and extra field
// of nearly every member; a longer one is read again whole.
constexpr std::size_t usual_rest = 482;

void apply_time_fields(std::span<const std::uint8_t> extra, zip_local_header& header) {
    for_each_zip_extra_field(extra, [&](std::uint32_t tag, std::span<const std::uint8_t> data) {
        if (tag == 0x5455 && data.size() >= 5 && (data[0] & 0x01) != 0)
            header.extra_mtime = zip_le(data, 1, 4);
        else if ((tag == 0x5855 || tag == 0x000D) && data.size() >= (tag == 0x000D ? 12u : 8u))
            header.extra_mtime = zip_le(data, 4, 4);
        return false;
    });
}

bool is_header_signature(std::span<const std::uint8_t> bytes) {
    if (bytes[0] != 'P' || bytes[1] != 'K') return false;
    const int kind = bytes[2] << 8 | bytes[3];
    return kind == 0x0304 || kind == 0x0102 || kind == 0x0506 || kind == 0x0606 || kind == 0x0607;
}

}  // namespace

decoding::result<zip_local_header> read_zip_local_header(const decoding::archive_input& input,
                                                         std::uint64_t offset) {
    if (offset >= input.size()) return decoding::damaged("damaged: member data out of range");
    const auto unreadable = [] { return decoding::io_problem("the archive cannot be read"); };
    std::vector<std::uint8_t> bytes(fixed_size + usual_rest);
    auto got = input.read_at(offset, bytes);
    if (!got) return unreadable();
    if (*got < fixed_size || zip_le(bytes, 0, 4) != 0x04034B50)
        return decoding::damaged("damaged: no local header where the central directory points");
    zip_local_header header;
    header.flags = static_cast<std::uint16_t>(zip_le(bytes, 6, 2));
    header.method = static_cast<std::uint16_t>(zip_le(bytes, 8, 2));
    header.crc = zip_le(bytes, 14, 4);
    header.compressed_size = zip_le(bytes, 18, 4);
    header.original_size = zip_le(bytes, 22, 4);
    const std::size_t name_length = zip_le(bytes, 26, 2);
    const std::size_t extra_length = zip_le(bytes, 28, 2);
    const std::size_t whole = fixed_size + name_length + extra_length;
    header.data_offset = offset + whole;
    if (whole > *got) {
        bytes.resize(whole);
        got = input.read_at(offset, bytes);
        if (!got) return unreadable();
        if (*got < whole) return decoding::cut_short("damaged: the local header is cut short");
    }
    apply_time_fields(std::span(bytes).subspan(fixed_size + name_length, extra_length), header);
    return header;
}

std::optional<std::uint32_t> read_zip_descriptor_crc(const decoding::archive_input& input,
                                                     std::uint64_t offset) {
    std::array<std::uint8_t, 8> bytes{};
    const auto got = input.read_at(offset, bytes);
    if (!got || *got < 4 || is_header_signature(bytes)) return std::nullopt;
    if (zip_le(bytes, 0, 4) != 0x08074B50) return zip_le(bytes, 0, 4);
    if (*got < 8) return std::nullopt;
    return zip_le(bytes, 4, 4);
}

}  // namespace archive::zip
