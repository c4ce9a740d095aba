// The identifiers, each with the PRONOM record it comes from. RAR has one per version of its
// archive format from 2.0 on (none for RAR 1.3 and 1.4's older layout); ARC, PAK, ACE, UC2,
// SQ, Crunch, LBR, DDI, HD-COPY, TD0, IMD, CQM and raw CD sector dumps have no record of their own
// that we know of in PRONOM (its "ARC" records are the Internet Archive's crawl files; DROID's
// signature file V120 identifies no ACE archive), so they have none here.
#include "host_tools/dosunpack/format_records.h"

#include <array>

namespace dosunpack {
namespace {

constexpr std::array<pronom_record, 12> records = {{
    {"ZIP", "", "x-fmt/263", "ZIP Format",
     "https://www.nationalarchives.gov.uk/PRONOM/x-fmt/263 (name and id also in DROID's and "
     "FIDO's signature lists)"},
    {"ARJ", "", "fmt/610", "ARJ File Format",
     "https://www.nationalarchives.gov.uk/PRONOM/fmt/610 (signature 60 EA at the start)"},
    {"LZH", "", "fmt/626", "LHA File Format", "https://www.nationalarchives.gov.uk/PRONOM/fmt/626"},
    {"RAR", "2.0", "x-fmt/264", "RAR Archive",
     "https://www.nationalarchives.gov.uk/PRONOM/x-fmt/264 (signature: a member needing "
     "version 2.0, byte 0x14)"},
    {"RAR", "2.9", "fmt/411", "RAR Archive",
     "https://www.nationalarchives.gov.uk/PRONOM/fmt/411 (signature: a member needing "
     "version 2.9, byte 0x1D)"},
    {"RAR", "5", "fmt/613", "RAR Archive",
     "https://www.nationalarchives.gov.uk/PRONOM/fmt/613 (signature Rar!\\x1a\\x07\\x01\\x00)"},
    {"FAT image", "", "fmt/1087", "FAT Disk Image",
     "https://www.nationalarchives.gov.uk/PRONOM/fmt/1087"},
    {"ISO 9660", "", "fmt/468", "ISO Disk Image File",
     "https://www.nationalarchives.gov.uk/PRONOM/fmt/468"},
    {"ZOO", "", "x-fmt/269", "ZOO Compressed Archive",
     "https://www.nationalarchives.gov.uk/PRONOM/x-fmt/269 (signature DC A7 C4 FD at 20, and "
     "FC 83 at the end: the CRC of the entry that ends the chain)"},
    {"SZDD", "", "fmt/462", "MS DOS Compression format",
     "https://www.nationalarchives.gov.uk/PRONOM/fmt/462 (signature SZDD 88 F0 27 33 41)"},
    {"KWAJ", "", "fmt/469", "MS DOS Compression format (KWAJ variant)",
     "https://www.nationalarchives.gov.uk/PRONOM/fmt/469 (signature KWAJ 88 F0 27 D1)"},
    {"CAB", "", "x-fmt/414", "Windows Cabinet File",
     "https://www.nationalarchives.gov.uk/PRONOM/x-fmt/414 (format 801; signature \"MSCF\", 20 "
     "bytes, then 03 01; also in DROID's and FIDO's signature lists)"},
}};

}  // namespace

std::span<const pronom_record> pronom_records() {
    return records;
}

std::string_view pronom_id(std::string_view format, std::string_view version) {
    for (const pronom_record& record : records) {
        if (record.format != format) continue;
        if (record.version.empty() || record.version == version) return record.puid;
    }
    return {};
}

member_checksum checksum_of(std::string_view format) {
    if (format == "ZIP" || format == "ARJ" || format == "RAR") return member_checksum::crc32;
    if (format == "LZH" || format == "ARC" || format == "PAK" || format == "ZOO")
        return member_checksum::crc16;
    if (format == "LBR") return member_checksum::crc16_ccitt;
    if (format == "RAR 1.3") return member_checksum::rar13;
    return member_checksum::none;
}

}  // namespace dosunpack
