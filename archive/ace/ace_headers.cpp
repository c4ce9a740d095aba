// The header grammar, all numbers little-endian:
//
//   header   := crc:2 size:2 body[size]          crc: low 16 bits of ace_crc32(body)
//   body     := type:1 flags:2 rest
//   main     := type 0, flags without add_size:
//               "**ACE**" extract-version:1 creator-version:1 host:1 volume:1 dos-time:4
//               reserved:8 [advert-size:1 advert] (flag advert)
//               [comment-size:2 comment] (flag comment) anything
//   file     := type 1 (32-bit sizes) or 3 (64-bit, flag size64), flag add_size:
//               packed:4|8 size:4|8 dos-time:4 attributes:4 crc32:4 compression:1 quality:1
//               parameters:2 reserved:2 name-size:2 name [comment-size:2 comment] (flag comment)
//               [security-size:2 security] (flag nt_security) anything;  packed bytes follow
//   recovery := type 2, 4 or 5, flag add_size: record-size:4|8 ...; record-size bytes follow
//   other    := type any, [add-size:4|8] (flag add_size, size64); add-size bytes follow
#include "archive/ace/ace_headers.h"

#include "archive/decoding/crc.h"
#include "archive/decoding/le_cursor.h"

namespace archive::ace {
namespace {

std::string text(archive::decoding::le_cursor& fields, std::size_t count) {
    const auto bytes = fields.take(count);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::uint32_t ace_crc32(std::span<const std::uint8_t> bytes) {
    return ~archive::decoding::crc32_update(0, bytes);
}

std::uint64_t header_extent(std::span<const std::uint8_t> first_four) {
    if (first_four.size() < 4) return 4;
    return 4 + (first_four[2] | std::uint64_t{first_four[3]} << 8);
}

parsed_header parse_header(std::span<const std::uint8_t> bytes) {
    parsed_header parsed;
    if (bytes.size() < 4) {
        parsed.status = header_status::cut_short;
        return parsed;
    }
    parsed.header_bytes = header_extent(bytes);
    if (bytes.size() < parsed.header_bytes) {
        parsed.status = header_status::cut_short;
        return parsed;
    }
    const auto body = bytes.subspan(4, static_cast<std::size_t>(parsed.header_bytes - 4));
    const std::uint16_t stored_crc = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    if ((ace_crc32(body) & 0xFFFF) != stored_crc) {
        parsed.status = header_status::bad_crc;
        return parsed;
    }
    archive::decoding::le_cursor fields(body);
    parsed.type = fields.u8();
    parsed.flags = fields.u16();
    if (fields.failed()) return parsed;
    const bool wide = (parsed.flags & flag::size64) != 0;

    if (parsed.type == main_header_type) {
        if (parsed.flags & flag::add_size) return parsed;
        if (text(fields, 7) != "**ACE**") return parsed;
        main_header main;
        main.flags = parsed.flags;
        main.extract_version = fields.u8();
        main.creator_version = fields.u8();
        main.host = fields.u8();
        main.volume = fields.u8();
        main.dos_date_time = fields.u32();
        text(fields, 8);
        if (parsed.flags & flag::advert) main.advert = text(fields, fields.u8());
        if (parsed.flags & flag::comment) main.packed_comment = text(fields, fields.u16());
        if (fields.failed()) return parsed;
        parsed.main = std::move(main);
    } else if (parsed.type == file32_type || parsed.type == file64_type) {
        if (!(parsed.flags & flag::add_size) || wide != (parsed.type == file64_type)) return parsed;
        file_header file;
        file.flags = parsed.flags;
        file.packed_size = wide ? fields.u64() : fields.u32();
        file.size = wide ? fields.u64() : fields.u32();
        file.dos_date_time = fields.u32();
        file.attributes = fields.u32();
        file.stored_crc = fields.u32();
        file.type = fields.u8();
        file.quality = fields.u8();
        file.parameters = fields.u16();
        fields.u16();
        file.name = text(fields, fields.u16());
        if (parsed.flags & flag::comment) file.packed_comment = text(fields, fields.u16());
        if (parsed.flags & flag::nt_security) text(fields, fields.u16());
        if (fields.failed()) return parsed;
        parsed.data_bytes = file.packed_size;
        parsed.file = std::move(file);
    } else if (parsed.flags & flag::add_size) {
        parsed.data_bytes = wide ? fields.u64() : fields.u32();
        if (fields.failed()) return parsed;
    }
    parsed.status = header_status::ok;
    return parsed;
}

}  // namespace archive::ace
