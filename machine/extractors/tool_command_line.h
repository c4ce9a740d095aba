// The command lines of the extractor tool: which format a tool name stands for, and what its
// words and switches mean ("3 -d -$ -e S T", "4 x S T -v -jv -jr", ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/extractors/extraction.h"

namespace extractors {

enum class archive_format { ddi, img, zip, arj, lzh, rar, pak, arc };

struct tool_invocation {
    archive_format format = archive_format::zip;
    std::string source;  // DOS paths as typed
    std::string target;  // "." when not given
    bool keep_folders = true;
    bool follow_volumes = false;
    bool continue_past_damage = false;
};

// The format of a tool name "1".."8"; none for any other name.
std::optional<archive_format> format_of_tool(const std::string& tool_name);
// The extension a DOS unpacker adds to a source typed without one ("ZIP", "ARJ", ...).
std::string default_extension(archive_format format);
// The words after the tool name. Empty with problem set when the line makes no sense.
std::optional<tool_invocation> parse_tool_line(archive_format format,
                                               const std::vector<std::string>& words,
                                               std::string& problem);
// The usage line shown for a bad command line.
std::string usage_of(archive_format format);

}  // namespace extractors
