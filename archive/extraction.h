// The contract between the extractor tool and its format readers: a reader walks one archive
// or disk image and hands every member to a member_output, which alone writes under the
// target; problems go to the extraction_report, which prints them and decides the exit code.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

#include "archive/decoding/member_sink.h"

namespace archive {

// The member sink is the decoding kit's; the readers take it as their own.
using decoding::extraction_report;
using decoding::member_header;
using decoding::member_output;
using decoding::name_encoding;
using decoding::unknown_size;

struct extraction_request {
    std::filesystem::path source;  // host path of the archive or image (the first volume)
    bool keep_folders = true;      // -d (ZIP) and x (ARJ, LZH, RAR, PAK): recreate member folders
    bool follow_volumes = false;   // -v (ARJ): go on into .A01, .A02, ...
    bool continue_past_damage = false;  // -jr (ARJ): go on past a damaged member
};

// A DOS date and time (local time, two-second steps: date = (year - 1980) << 9 | month << 5 |
// day, time = hour << 11 | minute << 5 | seconds / 2) as seconds since 1970; -1 when invalid.
inline std::int64_t unix_time_of_dos(std::uint16_t date, std::uint16_t time) {
    std::tm local{};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_isdst = -1;
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 59)
        return -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

// Seconds since 1970 as a DOS date (high half) and time (local time); none outside 1980-2107.
inline std::optional<std::uint32_t> dos_date_time_of_unix(std::int64_t seconds) {
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&when, &local) || local.tm_year < 80 || local.tm_year > 207)
        return std::nullopt;
    const auto date = static_cast<std::uint32_t>((local.tm_year - 80) << 9 |
                                                 (local.tm_mon + 1) << 5 | local.tm_mday);
    const auto time =
        static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

// The readers, one per format, each in its folder's namespace. Each returns normally;
// everything that went wrong has been reported, and the report's count of failures gives the
// exit code.
namespace fat {
void extract_ddi(const extraction_request&, member_output&, extraction_report&);
void extract_img(const extraction_request&, member_output&, extraction_report&);
}  // namespace fat
namespace zip {
void extract_zip(const extraction_request&, member_output&, extraction_report&);
}
namespace arj {
void extract_arj(const extraction_request&, member_output&, extraction_report&);
}
namespace lzh {
void extract_lzh(const extraction_request&, member_output&, extraction_report&);
}
namespace rar {
void extract_rar(const extraction_request&, member_output&, extraction_report&);
}
namespace arc {
void extract_pak(const extraction_request&, member_output&, extraction_report&);
void extract_arc(const extraction_request&, member_output&, extraction_report&);
}  // namespace arc
namespace cd {
void extract_cd_image(const extraction_request&, member_output&, extraction_report&);
void extract_cue_sheet(const extraction_request&, member_output&, extraction_report&);
}  // namespace cd

}  // namespace archive
