// One archive's outcome as a line of JSON for the run's report.
#pragma once

#include <string>
#include <string_view>

#include "machine/collection/archive_run.h"

namespace collection {

// The text as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

// {"source": ..., "target": ... (when unpacked into a folder), "format": ...,
//  "outcome": "unpacked"|"listed"|"failed"|"skipped", "depth": ..., "members": ...,
//  "bytes": ..., "seconds": ..., "problems": [...], "notes": [...],
//  "results": [{"name": ..., "outcome": "written"|"skipped"|"failed", "message": ...}, ...]}
std::string json_line(const archive_result& result, std::string_view outcome);

}  // namespace collection
