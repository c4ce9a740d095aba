// One archive's outcome as a line of JSON for the run's report.
#pragma once

#include <string>
#include <string_view>

#include "host_tools/dosunpack/archive_run.h"

namespace dosunpack {

// The text as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

// One line of the report (its schema: dosunpack_report.schema.json beside this file): the
// archive's source, target, format, PRONOM identifier, outcome ("unpacked", "listed",
// "tested", "failed", "skipped"), depth, size, hash, code page, members, bytes, seconds,
// problems, notes, and each member's names, sizes, checksums, outcome and hash; null for
// what is not known of it. `hash` says which hash the digests are; good_member is the outcome
// of a member that came out good ("written", or "tested" and "listed" when nothing is written).
std::string json_line(const archive_result& result, std::string_view outcome,
                      hash_kind hash = hash_kind::none, std::string_view good_member = "written");

}  // namespace dosunpack
