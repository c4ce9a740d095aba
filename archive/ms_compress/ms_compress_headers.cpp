// The headers of COMPRESS.EXE's files, numbers little-endian:
//
//   szdd    := "SZDD" 88 F0 27 33 mode:u8 ('A') missing_letter:u8 (0: not stored)
//              size:u32 data
//   qbasic  := "SZ " 88 F0 27 33 D1 size:u32 data          (QBasic 4.5's installation disks)
//   kwaj    := "KWAJ" 88 F0 27 D1 method:u16 data_at:u16 flags:u16 field... ; data at data_at
//   field   := flags 0x01: size:u32 | 0x02: u16 | 0x04: length:u16 byte[length]
//              | 0x08: name, at most 8 bytes then NUL | 0x10: extension, at most 3 then NUL
//              | 0x20: length:u16 text[length], in this order; data_at is where the data
//              starts whatever the fields took (libmspack's samples point into them)
#include "archive/ms_compress/ms_compress_headers.h"

#include <cstring>

namespace archive::ms_compress {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, const char* signature, std::size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

}  // namespace

decoding::result<szdd_header> parse_szdd_header(std::span<const std::uint8_t> bytes) {
    const auto not_szdd = [&] {
        return bytes.size() < 14 ? decoding::cut_short("the SZDD header is cut short")
                                 : decoding::damaged("not an SZDD file");
    };
    szdd_header header;
    if (starts_with(bytes, "SZDD\x88\xF0\x27\x33", 8) && bytes.size() >= 14) {
        if (bytes[8] != 'A') return not_szdd();
        header.missing_letter = static_cast<char>(bytes[9]);
        header.size = le32(bytes, 10);
        header.data_at = 14;
        return header;
    }
    if (starts_with(bytes, "SZ \x88\xF0\x27\x33\xD1", 8) && bytes.size() >= 12) {
        header.qbasic = true;
        header.size = le32(bytes, 8);
        header.data_at = 12;
        return header;
    }
    return not_szdd();
}

decoding::result<kwaj_header> parse_kwaj_header(std::span<const std::uint8_t> bytes) {
    const auto cut = [] { return decoding::cut_short("the KWAJ header is cut short"); };
    const auto no_end = [] {
        return decoding::damaged("the KWAJ header's name or extension has no end");
    };
    if (!starts_with(bytes, "KWAJ\x88\xF0\x27\xD1", 8)) return decoding::damaged("not a KWAJ file");
    if (bytes.size() < 14) return cut();
    kwaj_header h;
    h.method = le16(bytes, 8);
    h.data_at = le16(bytes, 10);
    h.flags = le16(bytes, 12);
    std::size_t at = 14;
    const auto need = [&](std::size_t count) { return at + count <= bytes.size(); };
    // A NUL-ended string of at most `most` bytes.
    const auto string_field = [&](std::size_t most) -> std::optional<std::string> {
        for (std::size_t length = 0; length <= most && at + length < bytes.size(); ++length) {
            if (bytes[at + length] == 0) {
                std::string text(reinterpret_cast<const char*>(bytes.data() + at), length);
                at += length + 1;
                return text;
            }
        }
        return std::nullopt;
    };
    if (h.flags & kwaj_flag::length) {
        if (!need(4)) return cut();
        h.size = le32(bytes, at);
        at += 4;
    }
    if (h.flags & kwaj_flag::unknown_word) {
        if (!need(2)) return cut();
        at += 2;
    }
    if (h.flags & kwaj_flag::unknown_data) {
        if (!need(2)) return cut();
        const std::size_t length = le16(bytes, at);
        at += 2;
        if (!need(length)) return cut();
        at += length;
    }
    if (h.flags & kwaj_flag::name) {
        h.name = string_field(8);
        if (!h.name) return need(9) ? no_end() : cut();
    }
    if (h.flags & kwaj_flag::extension) {
        h.extension = string_field(3);
        if (!h.extension) return need(4) ? no_end() : cut();
    }
    if (h.flags & kwaj_flag::extra_text) {
        if (!need(2)) return cut();
        const std::size_t length = le16(bytes, at);
        at += 2;
        if (!need(length)) return cut();
        h.extra_text.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
    }
    return h;
}

std::string kwaj_method_name(std::uint16_t method) {
    switch (method) {
        case 0:
            return "stored";
        case 1:
            return "XOR";
        case 2:
            return "LZSS";
        case 3:
            return "LZ+Huffman";
        case 4:
            return "MSZIP";
        default:
            return "method " + std::to_string(method);
    }
}

}  // namespace archive::ms_compress
