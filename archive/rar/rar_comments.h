// Archive and member comments: unpacked (stored, or packed by the archive's own decoder),
// checked, and shown as notes, their control bytes as '?' and only so much of them.
#pragma once

#include <optional>
#include <string>

#include "archive/extraction.h"
#include "archive/rar/rar_listing.h"

namespace archive::rar {

inline constexpr std::size_t most_comment_lines = 20;
inline constexpr std::size_t most_comment_line_length = 160;

// The comment's text; nothing when it cannot be unpacked or fails its CRC (problem says why).
std::optional<std::string> unpack_comment(const listed_comment& comment, std::string& problem);

// Notes the text line by line: "lead first line", later lines indented under it.
void note_comment(extraction_report& report, const std::string& lead, const std::string& text);

}  // namespace archive::rar
