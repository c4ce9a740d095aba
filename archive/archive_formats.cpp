// The table of formats. The checks made here are signatures and the formats' own header
// parsers; those that walk an archive's headers further are beside their readers:
//
//   RAR      "Rar!" 1A 07 00 and a block behind it, or "Rar!" 1A 07 01 00 and a whole main
//            header (rar_reader.cpp)
//   RAR 1.3  "RE~^" and a main header of at least seven bytes (rar_reader.cpp); behind a
//            program, RAR 1.4's self-extractor with "RSFX" at offset 28
//   ARJ      a main header at 0 with its id 60 EA and a good header CRC; a later volume when
//            its first member header has the extfile flag
//   ZIP      "PK" 03 04 (a member, 30 bytes of header), "PK" 05 06 (an empty archive, 22 bytes)
//            or "PK" 07 08 (a split set's marker, and a member) at 0
//   LZH      a level 0-2 member header (lzh_reader.cpp)
//   PAK/ARC  1A at 0 and a chain of member headers (arc/arc_reader.cpp)
//   ACE      "**ACE**" at 7 in a main header whose CRC checks out; a later volume when its
//            volume number is not 0 (archive/ace/ace_reader.cpp)
//   DDI      DiskDupe 5 ("MSD Image Version 1 ") or 7 ("IM" ...) headers
//   FAT      a boot sector whose BPB and the image's size agree (or a DOS 1 disk's media byte
//            and one of its sizes)
//   TD0      "TD" or "td" and the header's CRC-16; IMD "IMD " and a header line; CQM "CQ" 14
//            and a header whose bytes sum to 0 (sector_map.h)
//   HD-COPY  the track-map header's sanity checks
//   ISO 9660 a volume descriptor ("CD001") at 32 KiB; High Sierra its own ("CDROM" at 32 KiB
//            + 9); a raw CD image's sync pattern at 0 and either descriptor in its sector 16; a
//            CUE sheet's text with its FILE, TRACK and INDEX lines (cd/cd_image_reader.cpp)
//   ZOO      its tag DC A7 C4 FD at 20, the first entry's offset with its negation, and that
//            entry's tag (archive/zoo/)
//   HA       "HA", a member count and a first member header that holds (archive/ha/)
//   SQZ      "HLSQZ" and a first block that holds (archive/sqz/)
//   HYP      a member header at 0: 1A, "ST" or "HP", a printable name, its data inside the
//            file (archive/hyp/)
//   UC2      "UC2" 1A and a header whose two lengths agree (archive/uc2/)
//   SZDD     "SZDD" 88 F0 27 33 and mode 'A', or QBasic's "SZ " 88 F0 27 33 D1; KWAJ "KWAJ"
//            88 F0 27 D1 (archive/ms_compress/)
//   CAB      "MSCF", version 1.3 and a header whose sizes hold together (archive/cab/); a later
//            cabinet of a set when it goes on from one before
//   SQ, SQ2  76 FF or FA FF, a name, and a Huffman tree's node count of at most 256 after it;
//   Crunch   76 FE, a name and two version bytes of 1.x or 2.x (archive/cpm/)
//   LBR      a directory entry for itself at 0: blanks for a name, index 0, its sectors, and
//            the directory's CRC when it stores one (archive/cpm/)
// Behind a self-extracting program ("MZ" at 0): a RAR marker, an ARJ main header, a ZIP
// member or an ACE main header (in the first MB) further on; and in any file, an LZH member
// header in its first 64 KiB (LHA's self-extracting .COM and .EXE files).
#include "archive/archive_formats.h"

#include <cstring>

#include "archive/ace/ace_reader.h"
#include "archive/arj/arj_header.h"
#include "archive/cab/cab_header.h"
#include "archive/cab/cab_reader.h"
#include "archive/cpm/cpm_readers.h"
#include "archive/cpm/crunched_header.h"
#include "archive/cpm/lbr_directory.h"
#include "archive/cpm/squeezed_header.h"
#include "archive/fat/disk_wrappers.h"
#include "archive/fat/fat_image.h"
#include "archive/ha/ha_reader.h"
#include "archive/hyp/hyp_reader.h"
#include "archive/ms_compress/ms_compress_reader.h"
#include "archive/sqz/sqz_reader.h"
#include "archive/uc2/uc2_reader.h"
#include "archive/zoo/zoo_reader.h"

namespace archive {

// Each format's reader and checks, from its folder.
using arc::detect_arc;
using arc::detect_pak;
using arc::extract_arc;
using arc::extract_pak;
using arj::extract_arj;
using cd::detect_cue;
using cd::detect_high_sierra;
using cd::detect_iso;
using cd::detect_raw_cd;
using cd::extract_cd_image;
using cd::extract_cue_sheet;
using fat::extract_ddi;
using fat::extract_img;
using fat::fat_geometry_of;
using fat::looks_like_cqm;
using fat::looks_like_ddi;
using fat::looks_like_hd_copy;
using fat::looks_like_imd;
using fat::looks_like_td0;
using lzh::detect_lzh;
using lzh::detect_lzh_behind_program;
using lzh::extract_lzh;
using rar::detect_rar;
using rar::detect_rar13;
using rar::detect_rar13_behind_program;
using rar::detect_rar_behind_program;
using rar::extract_rar;
using zip::extract_zip;

namespace {

using bytes = std::span<const std::uint8_t>;

bool starts_with(bytes file, std::string_view text, std::size_t at = 0) {
    return file.size() >= at + text.size() &&
           std::memcmp(file.data() + at, text.data(), text.size()) == 0;
}

bool program(bytes head) {
    return starts_with(head, "MZ");
}

detection found(bool holds) {
    return holds ? detection::archive : detection::none;
}

// An ARJ main header at `at`; a later volume when the member after it continues one.
detection arj_at(bytes file, std::uint64_t at) {
    using arj::header_status;
    const auto main = arj::read_header(file, at);
    if (main.status != header_status::ok) return detection::none;
    const auto first = arj::read_header(file, main.header.data_offset);
    if (first.status == header_status::ok && (first.header.flags & arj::flag::extfile))
        return detection::later_volume;
    return detection::archive;
}

detection detect_arj(bytes head, std::uint64_t) {
    return starts_with(head, "\x60\xEA") ? arj_at(head, 0) : detection::none;
}

detection detect_arj_behind_program(bytes head, std::uint64_t) {
    if (!program(head)) return detection::none;
    const auto at = arj::find_header(head, 2);
    return at == arj::npos ? detection::none : arj_at(head, at);
}

detection detect_zip(bytes head, std::uint64_t) {
    return found((starts_with(head, "PK\x03\x04") && head.size() >= 30) ||
                 (starts_with(head, "PK\x05\x06") && head.size() >= 22) ||
                 (starts_with(head, "PK\x07\x08") && head.size() >= 34));
}

detection detect_zip_behind_program(bytes head, std::uint64_t) {
    if (!program(head)) return detection::none;
    for (std::size_t at = 2; at + 30 <= head.size(); ++at) {
        if (head[at] == 'P' && starts_with(head, "PK\x03\x04", at)) return detection::archive;
    }
    return detection::none;
}

detection detect_ddi(bytes head, std::uint64_t) {
    return found(looks_like_ddi(head));
}

detection detect_fat(bytes head, std::uint64_t size) {
    return found(fat_geometry_of(head, size).has_value());
}

detection detect_imd(bytes head, std::uint64_t) {
    return found(looks_like_imd(head));
}

detection detect_cqm(bytes head, std::uint64_t) {
    return found(looks_like_cqm(head));
}

detection detect_td0(bytes head, std::uint64_t) {
    return found(looks_like_td0(head));
}

detection detect_hd_copy(bytes head, std::uint64_t) {
    return found(looks_like_hd_copy(head));
}

constexpr archive_format table[] = {
    {"RAR", '6', {"RAR", "EXE"}, detect_rar, detect_rar_behind_program, extract_rar},
    {"RAR 1.3", '6', {"RAR", "EXE"}, detect_rar13, detect_rar13_behind_program, extract_rar},
    {"ARJ", '4', {"ARJ", "EXE"}, detect_arj, detect_arj_behind_program, extract_arj},
    {"ZIP", '3', {"ZIP", "EXE"}, detect_zip, detect_zip_behind_program, extract_zip},
    {"LZH", '5', {"LZH", "LHA", "EXE"}, detect_lzh, detect_lzh_behind_program, extract_lzh},
    {"ACE",
     dosunpack_only,
     {"ACE", "EXE"},
     archive::ace::detect_ace,
     archive::ace::detect_ace_behind_program,
     archive::ace::extract_ace},
    {"PAK", '7', {"PAK"}, detect_pak, nullptr, extract_pak},
    {"ARC", '8', {"ARC"}, detect_arc, nullptr, extract_arc},
    {"DDI", '1', {"DDI"}, detect_ddi, nullptr, extract_ddi},
    {"FAT image", '2', {"IMG", "IMA"}, detect_fat, nullptr, extract_img},
    {"HD-COPY", '2', {"IMG"}, detect_hd_copy, nullptr, extract_img},
    {"TD0", '2', {"TD0"}, detect_td0, nullptr, extract_img},
    {"IMD", '2', {"IMD"}, detect_imd, nullptr, extract_img},
    {"CQM", '2', {"CQM"}, detect_cqm, nullptr, extract_img},
    {"ISO 9660", dosunpack_only, {"ISO"}, detect_iso, nullptr, extract_cd_image},
    {"High Sierra", dosunpack_only, {"ISO"}, detect_high_sierra, nullptr, extract_cd_image},
    {"raw CD image", dosunpack_only, {"BIN"}, detect_raw_cd, nullptr, extract_cd_image},
    {"CUE sheet", dosunpack_only, {"CUE"}, detect_cue, nullptr, extract_cue_sheet},
    {"ZOO", dosunpack_only, {"ZOO"}, archive::zoo::detect_zoo, nullptr, archive::zoo::extract_zoo},
    {"HA", dosunpack_only, {"HA"}, archive::ha::detect_ha, nullptr, archive::ha::extract_ha},
    {"UC2", dosunpack_only, {"UC2"}, archive::uc2::detect_uc2, nullptr, archive::uc2::extract_uc2},
    {"SZDD",
     dosunpack_only,
     {},
     archive::ms_compress::detect_szdd,
     nullptr,
     archive::ms_compress::extract_szdd},
    {"KWAJ",
     dosunpack_only,
     {},
     archive::ms_compress::detect_kwaj,
     nullptr,
     archive::ms_compress::extract_kwaj},
    {"CAB", dosunpack_only, {"CAB"}, archive::cab::detect_cab, nullptr, archive::cab::extract_cab},
    {"SQZ", dosunpack_only, {"SQZ"}, archive::sqz::detect_sqz, nullptr, archive::sqz::extract_sqz},
    {"HYP", dosunpack_only, {"HYP"}, archive::hyp::detect_hyp, nullptr, archive::hyp::extract_hyp},
    {"SQ",
     dosunpack_only,
     {},
     archive::cpm::detect_squeezed,
     nullptr,
     archive::cpm::extract_squeezed},
    {"Crunch",
     dosunpack_only,
     {},
     archive::cpm::detect_crunched,
     nullptr,
     archive::cpm::extract_crunched},
    {"LBR", dosunpack_only, {"LBR"}, archive::cpm::detect_lbr, nullptr, archive::cpm::extract_lbr},
};

}  // namespace

std::span<const archive_format> archive_formats() {
    return table;
}

const archive_format* format_of_tool(std::string_view tool_name) {
    std::string name(tool_name);
    for (char& ch : name) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    for (const char* suffix : {".exe", ".com"}) {
        if (name.size() > 4 && name.ends_with(suffix)) name.resize(name.size() - 4);
    }
    if (name.size() != 1) return nullptr;
    for (const archive_format& format : table) {
        if (format.tool == name[0]) return &format;
    }
    return nullptr;
}

}  // namespace archive
