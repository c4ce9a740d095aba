// The machine's record of extractions: every run of the tool appends what it reported, with the
// date, the time, its command line and its exit code, to "extractions.log" in the machine
// directory, so that a report that was on screen for a moment can be read afterwards. Only the
// newest records, up to kept_bytes, are kept: a log grown past it is cut to its newest records
// within three quarters of it. Several tools may append at once: each record is written whole
// under a lock on the file.
//
// A record: the first line "YYYY-MM-DD HH:MM:SS  COMMAND LINE", then where its paths were taken
// from, each report line and "exit code N" ("ended by SIGINT" for a run a signal cut short,
// cut_short_record.h), each indented by two blanks:
//     2026-12-25 01:15:03  3 -d -$ -e A:\DISK.ZIP OUT
//       current directory C:\ (host folder /home/me/disks)
//       Extracting: README.TXT
//       1 file(s) extracted
//       exit code 0
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "machine/extractors/report_transcript.h"

namespace extractors {

inline constexpr std::uint64_t extraction_log_kept_bytes = 1 << 20;

// The record as it is appended; report_lines are LF-ended lines in code page 437, place the line
// saying where the paths were taken from (UTF-8; none when empty).
std::string extraction_record(std::time_t when, std::string_view command_line,
                              std::string_view report_lines, int exit_code,
                              std::string_view place = {});

// Appends the record to the log (making its folder when missing), then, when the log has grown
// past kept_bytes, replaces it by its newest whole records within three quarters of kept_bytes
// (within kept_bytes when the newest alone is longer). False when the log cannot be written
// (nothing else is affected).
bool append_to_extraction_log(const std::filesystem::path& log, std::string_view record,
                              std::uint64_t kept_bytes = extraction_log_kept_bytes);

// The record of a run whose report lines are the transcript's, appended as above. A transcript
// that had to move into a file is made into its record in a temporary file, copied into the
// log from there.
bool append_record_to_extraction_log(const std::filesystem::path& log, std::time_t when,
                                     std::string_view command_line,
                                     const report_transcript& report_lines, int exit_code,
                                     std::string_view place = {},
                                     std::uint64_t kept_bytes = extraction_log_kept_bytes);

}  // namespace extractors
