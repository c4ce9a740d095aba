// JSON text by hand: the report holds strings, numbers, nulls, flat lists and small objects.
#include "host_tools/dosunpack/json_line.h"

#include <algorithm>
#include <cstdio>

#include "host_tools/dosunpack/format_records.h"
#include "host_tools/dosunpack/name_decoding.h"

namespace dosunpack {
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

std::string json_or_null(const std::string& text) {
    return text.empty() ? "null" : json_string(text);
}

std::string json_or_null(const std::optional<std::uint64_t>& number) {
    return number ? std::to_string(*number) : "null";
}

// A CRC as 8 hex digits (a CRC-16 too, as the listings of the era show it).
std::string crc_text(const std::optional<std::uint32_t>& crc) {
    if (!crc) return "null";
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(*crc));
    return json_string(hex);
}

std::string size_text(std::uint64_t size) {
    return size == archive::unknown_size ? "null" : std::to_string(size);
}

// What the member's header stores; null for what it does not. The DOS date and time as
// stored, each a 16-bit number, and as ISO 8601 (local time, as DOS keeps it) when they are a
// valid date and time.
void append_header(std::string& line, const stored_header& header) {
    line += ", \"size\": " + size_text(header.size);
    line += ", \"packed_size\": " + size_text(header.packed_size);
    line += ", \"method\": " + json_or_null(header.method);
    line += ", \"crc_stored\": " + crc_text(header.crc);
    if (header.dos_date_time) {
        const std::uint32_t stamp = *header.dos_date_time;
        line += ", \"dos_date\": " + std::to_string(stamp >> 16);
        line += ", \"dos_time\": " + std::to_string(stamp & 0xFFFF);
        const unsigned month = (stamp >> 21) & 0x0F;
        const unsigned day = (stamp >> 16) & 0x1F;
        const unsigned hour = (stamp >> 11) & 0x1F;
        const unsigned minute = (stamp >> 5) & 0x3F;
        const unsigned second = (stamp & 0x1F) * 2;
        if (month >= 1 && month <= 12 && day >= 1 && hour < 24 && minute < 60 && second < 60) {
            char text[40];
            std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", 1980 + (stamp >> 25),
                          month, day, hour, minute, second);
            line += ", \"time\": " + json_string(text);
        } else {
            line += ", \"time\": null";
        }
    } else {
        line += ", \"dos_date\": null, \"dos_time\": null, \"time\": null";
    }
    line += ", \"attributes\": " +
            (header.attributes ? std::to_string(*header.attributes) : std::string("null"));
    line += ", \"comment\": " + json_or_null(header.comment);
}

}  // namespace

std::string json_line(const archive_result& result, std::string_view outcome, hash_kind hash,
                      std::string_view good_member) {
    const std::string_view format = format_name(result.format);
    const std::string_view puid = pronom_id(format, result.format_version);
    std::string line = "{\"source\": " + json_string(result.shown_name);
    if (!result.target.empty()) line += ", \"target\": " + json_string(result.target);
    line += ", \"format\": " + json_string(format);
    line += ", \"format_version\": " + json_or_null(result.format_version);
    line += ", \"pronom\": " + json_or_null(std::string(puid));
    line += ", \"outcome\": " + json_string(outcome);
    line += ", \"depth\": " + std::to_string(result.depth);
    line += ", \"size\": " + json_or_null(result.size);
    line += ", \"hash\": ";
    if (result.hash.empty())
        line += "null";
    else
        line += "{\"algorithm\": " + json_string(hash_name(hash)) +
                ", \"digest\": " + json_string(result.hash) + "}";
    line += ", \"comment\": " + (result.comment ? json_string(*result.comment) : "null");
    // What came out whole of an archive with damage.
    if (result.damage.empty()) {
        line += ", \"damage\": null, \"salvage\": null";
    } else {
        line += ", \"damage\": ";
        append_list(line, result.damage);
        std::vector<std::string> salvaged;
        for (const member_result& member : result.members)
            if (member.written) salvaged.push_back(member.name);
        line += ", \"salvage\": ";
        append_list(line, salvaged);
    }
    line += ", \"code_page\": ";
    if (result.code_page.empty())
        line += "null";
    else
        line += "{\"page\": " + json_string(result.code_page) +
                ", \"picked\": " + (result.code_page_picked ? "true" : "false") + "}";
    line +=
        ", \"members\": " + std::to_string(std::max(result.member_count, result.members.size()));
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
        line += ", \"dos_name\": " + json_or_null(member.dos_name);
        line += ", \"raw\": " + (member.raw_known ? json_string(hex_of(member.raw)) : "null");
        append_header(line, member.header);
        line += ", \"bytes\": " + json_or_null(member.bytes);
        line += ", \"crc_computed\": " + crc_text(member.checksum);
        line += ", \"outcome\": ";
        line += member.written   ? json_string(good_member)
                : member.skipped ? "\"skipped\""
                                 : "\"failed\"";
        if (!member.message.empty()) line += ", \"message\": " + json_string(member.message);
        line += ", \"written_path\": " + json_or_null(member.written_path);
        line += ", \"why\": " + json_or_null(member.why);
        line += ", \"hash\": " + json_or_null(member.hash);
        line += '}';
    }
    line += "], \"tool\": {\"name\": \"dosunpack\", \"version\": " + json_string(ZOKI_VERSION);
    return line + "}}";
}

}  // namespace dosunpack
