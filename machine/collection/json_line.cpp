// JSON text by hand: the report holds only strings, numbers and flat lists of them.
#include "machine/collection/json_line.h"

#include <cstdio>

namespace collection {
namespace {

// The length of the well-formed UTF-8 character at the front of text, 0 when it is not one.
std::size_t utf8_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t at = 1; at < length; ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

void append_list(std::string& line, const std::vector<std::string>& items) {
    line += '[';
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (at > 0) line += ", ";
        line += json_string(items[at]);
    }
    line += ']';
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string quoted = "\"";
    while (!text.empty()) {
        const char character = text[0];
        const std::size_t length = utf8_length(text);
        if (length == 0) {
            quoted += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (character == '"' || character == '\\') {
            quoted += '\\';
            quoted += character;
        } else if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(character));
            quoted += escape;
        } else {
            quoted.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return quoted + '"';
}

std::string json_line(const archive_result& result, std::string_view outcome) {
    std::string line = "{\"source\": " + json_string(result.shown_name);
    if (!result.target.empty()) line += ", \"target\": " + json_string(result.target);
    line += ", \"format\": " + json_string(format_name(result.format));
    line += ", \"outcome\": " + json_string(outcome);
    line += ", \"depth\": " + std::to_string(result.depth);
    line += ", \"members\": " + std::to_string(result.members.size());
    line += ", \"bytes\": " + std::to_string(result.bytes);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
    line += ", \"seconds\": ";
    line += seconds;
    line += ", \"problems\": ";
    append_list(line, result.problems);
    line += ", \"notes\": ";
    append_list(line, result.notes);
    line += ", \"results\": [";
    for (std::size_t at = 0; at < result.members.size(); ++at) {
        const member_result& member = result.members[at];
        if (at > 0) line += ", ";
        line += "{\"name\": " + json_string(member.name);
        line += ", \"outcome\": ";
        line += member.written ? "\"written\"" : member.skipped ? "\"skipped\"" : "\"failed\"";
        if (!member.message.empty()) line += ", \"message\": " + json_string(member.message);
        line += '}';
    }
    return line + "]}";
}

}  // namespace collection
