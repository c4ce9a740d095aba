// The headers of the files COMPRESS.EXE writes: SZDD (and QBasic's variant of it) and KWAJ with
// its optional fields, parsed from their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/decoding/result.h"

namespace archive::ms_compress {

struct szdd_header {
    bool qbasic = false;         // the "SZ " variant: its window starts two bytes earlier
    char missing_letter = '\0';  // the name's last letter, '\0' when not stored
    std::uint32_t size = 0;      // unpacked
    std::size_t data_at = 0;
};

// The header at the file's start; cut short when bytes hold fewer than 14 and no whole "SZ "
// header, damaged ("not an SZDD file") when its signature is not there.
archive::decoding::result<szdd_header> parse_szdd_header(std::span<const std::uint8_t> bytes);

namespace kwaj_flag {
inline constexpr std::uint16_t length = 0x01, unknown_word = 0x02, unknown_data = 0x04, name = 0x08,
                               extension = 0x10, extra_text = 0x20;
}

struct kwaj_header {
    std::uint16_t method = 0;  // 0 stored, 1 XOR 0xFF, 2 SZDD's LZSS, 3 LZ+Huffman, 4 MSZIP
    std::uint16_t data_at = 0;
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> size;
    std::optional<std::string> name, extension;  // as stored, when their flags are set
    std::string extra_text;
};

// The header and the optional fields its flags announce; bytes must hold all of them (the
// first 64 KiB of the file hold the most a header can be). Damaged when its signature is not
// there ("not a KWAJ file") or a name or extension has no end, cut short when bytes end first.
archive::decoding::result<kwaj_header> parse_kwaj_header(std::span<const std::uint8_t> bytes);

// The method as the listings name it.
std::string kwaj_method_name(std::uint16_t method);

}  // namespace archive::ms_compress
