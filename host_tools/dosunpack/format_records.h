// What an archivist's record says of each format beyond its name: the identifier PRONOM (The
// National Archives' registry of file formats) gives it, where there is one, and the checksum
// its members carry, which the report computes again over the bytes written or tested.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace dosunpack {

// rar13: RAR 1.3's 16-bit sum (crc.h, rar13_checksum_update).
enum class member_checksum { none, crc32, crc16, crc16_ccitt, rar13 };

struct pronom_record {
    std::string_view format;   // the format's name, as the table of formats gives it
    std::string_view version;  // the format version it is for; empty: any
    std::string_view puid;     // "fmt/610"
    std::string_view name;     // the record's own title
    std::string_view source;   // where the identifier was read
};

// Every identifier known, in the order they are looked up.
std::span<const pronom_record> pronom_records();

// The identifier of a format (and version, when known: "2.9", "5"); empty when PRONOM has none
// for it, or only per version and the version is not known.
std::string_view pronom_id(std::string_view format, std::string_view version);

member_checksum checksum_of(std::string_view format);

}  // namespace dosunpack
