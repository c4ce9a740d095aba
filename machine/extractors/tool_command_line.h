// The command lines of the extractor tool: which format a tool name stands for, and what its
// words and switches mean ("3 -d -$ -e S T", "4 x S T -v -jv -jr", ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_formats.h"

namespace extractors {

struct tool_invocation {
    std::string source;  // DOS paths as typed
    std::string target;  // "." when not given
    bool keep_folders = true;
    bool follow_volumes = false;
    bool continue_past_damage = false;
};

// The words after the tool name (the format's tool, archive_formats.h). Empty with problem set
// when the line makes no sense.
std::optional<tool_invocation> parse_tool_line(const archive::archive_format& format,
                                               const std::vector<std::string>& words,
                                               std::string& problem);
// The usage line shown for a bad command line.
std::string usage_of(const archive::archive_format& format);

}  // namespace extractors
