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

namespace {

// What the member's header stores, each field only when it does: the CRC as 8 hex digits, the
// DOS date and time as "YYYY-MM-DD HH:MM:SS" (as stored, whether or not it is a valid date).
void append_header(std::string& line, const stored_header& header) {
    if (header.size != extractors::unknown_size)
        line += ", \"size\": " + std::to_string(header.size);
    if (header.packed_size != extractors::unknown_size)
        line += ", \"packed_size\": " + std::to_string(header.packed_size);
    if (!header.method.empty()) line += ", \"method\": " + json_string(header.method);
    char text[40];
    if (header.crc) {
        std::snprintf(text, sizeof text, "%08X", *header.crc);
        line += ", \"crc\": " + json_string(text);
    }
    if (header.dos_date_time) {
        const std::uint32_t stamp = *header.dos_date_time;
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (stamp >> 25),
                      (stamp >> 21) & 0x0F, (stamp >> 16) & 0x1F, (stamp >> 11) & 0x1F,
                      (stamp >> 5) & 0x3F, (stamp & 0x1F) * 2);
        line += ", \"dos_date_time\": " + json_string(text);
    }
    if (header.attributes) line += ", \"attributes\": " + std::to_string(*header.attributes);
    if (!header.comment.empty()) line += ", \"comment\": " + json_string(header.comment);
}

}  // namespace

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
    if (!result.comment.empty()) line += ", \"comment\": " + json_string(result.comment);
    line += ", \"results\": [";
    for (std::size_t at = 0; at < result.members.size(); ++at) {
        const member_result& member = result.members[at];
        if (at > 0) line += ", ";
        line += "{\"name\": " + json_string(member.name);
        line += ", \"outcome\": ";
        line += member.written ? "\"written\"" : member.skipped ? "\"skipped\"" : "\"failed\"";
        if (!member.message.empty()) line += ", \"message\": " + json_string(member.message);
        append_header(line, member.header);
        line += '}';
    }
    return line + "]}";
}

}  // namespace collection
