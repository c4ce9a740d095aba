// The ARC ("8") and PAK ("7") readers: walk the member headers, decode each member into the
// member_output, check its CRC-16, and for PAK apply the folders and remarks kept in the
// extended records after the end marker. The walk must reach the end marker, and after it (and
// PAK's records) only the padding of a transfer in 128-byte blocks may follow: anything else may
// be members we cannot see, and fails the archive.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "archive/arc/arc_header.h"
#include "archive/arc/arc_methods.h"
#include "archive/arc/pak_records.h"
#include "archive/archive_formats.h"
#include "archive/decoding/archive_end.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/extraction.h"

namespace archive::arc {

namespace {

using arc::arc_member_header;

struct listed_member {
    arc_member_header header;
    std::uint64_t data_offset = 0;
    std::uint64_t data_available = 0;  // less than compressed_size when the archive is cut
};

struct archive_listing {
    std::vector<listed_member> members;
    std::optional<std::uint64_t> end_marker_offset;  // where 0x1A 0x00 stands
    std::string problem;  // why the walk stopped before the end marker, if it did
};

constexpr std::uint64_t most_record_bytes = 64ull << 20;
constexpr std::size_t most_remark_lines = 20;
constexpr std::size_t most_remark_line_length = 160;

// A remark is the archive's own text on the user's screen: its lines go out one by one, with
// control bytes (which could drive the terminal) shown as '?', and only so much of it.
void note_remark(extraction_report& report, const std::string& lead, const std::string& remark) {
    std::vector<std::string> lines{""};
    for (char c : remark) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        unsigned char byte = static_cast<unsigned char>(c);
        lines.back() += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::size_t i = 0; i < lines.size() && i < most_remark_lines; ++i) {
        std::string line = lines[i].substr(0, most_remark_line_length);
        report.note(i == 0 ? lead + line : std::string(lead.size(), ' ') + line);
    }
}

// Walks the headers from the start, skipping each member's data.
archive_listing list_members(const decoding::archive_input& archive) {
    archive_listing listing;
    const std::uint64_t size = archive.size();
    std::uint64_t at = 0;
    std::uint8_t header_bytes[arc::full_header_size];
    for (;;) {
        if (at >= size) {
            listing.problem = "the archive has no end marker";
            return listing;
        }
        const auto got = archive.read_at(
            at, std::span(header_bytes, std::min<std::uint64_t>(arc::full_header_size, size - at)));
        if (!got || *got == 0) {
            listing.problem = "the archive cannot be read at offset " + std::to_string(at);
            return listing;
        }
        const std::span<const std::uint8_t> bytes(header_bytes, *got);
        if (bytes[0] != arc::header_mark) {
            listing.problem = "bad member header at offset " + std::to_string(at);
            return listing;
        }
        if (bytes.size() >= 2 && bytes[1] == 0) {
            listing.end_marker_offset = at;
            return listing;
        }
        auto header = arc::parse_member_header(bytes);
        if (!header) {
            listing.problem = "the archive ends inside a member header";
            return listing;
        }
        listed_member member;
        member.header = *header;
        member.data_offset = at + 2 + arc::header_rest_size(header->method);
        member.data_available =
            std::min<std::uint64_t>(header->compressed_size, size - member.data_offset);
        listing.members.push_back(member);
        // A member cut short fails on its own; nothing can follow it.
        if (member.data_available < header->compressed_size) return listing;
        at = member.data_offset + header->compressed_size;
    }
}

// Decodes one member into the output, which keeps it only when it is whole and its CRC matches.
void extract_member(const decoding::archive_input& archive, const listed_member& member,
                    const std::string& name, member_output& output, extraction_report& report) {
    const arc_member_header& header = member.header;
    if (!arc::method_supported(header.method)) {
        report.member_failed(name, "unsupported method: " + arc::method_name(header.method));
        return;
    }
    if (!output.open_member(name, header.original_size)) return;
    // The stored DOS date and time, as the DOS unpackers set them.
    output.set_member_time(unix_time_of_dos(header.dos_date, header.dos_time));

    // The output reports a member it puts in place, and any write it refuses; what is wrong
    // with the archive's data is ours to report.
    decoding::byte_source data(archive, member.data_offset, member.data_available);
    decoding::bounded_output decoded(output, header.original_size,
                                     arc::method_history(header.method), decoding::checksum::crc16);
    const decoding::decode_result result = arc::decode_member(header.method, data, decoded);
    // A refusal the output has reported; anything else wrong is the archive's.
    const bool refused = result.is(decoding::problem_kind::refused);
    std::string problem;
    if (refused) {
        problem.clear();
    } else if (member.data_available < header.compressed_size || data.read_failed()) {
        problem = "damaged: the archive ends inside its data";
    } else if (!result.ok()) {
        problem = "damaged: " + result.message();
    } else if (!decoded.reached()) {
        problem = "damaged: shorter than its header declares";
    } else if (decoded.checksum_value() != header.crc) {
        problem = "CRC error";
    }
    bool good = problem.empty() && !refused;
    output.close_member(good);
    if (!problem.empty()) report.member_damaged(name, problem);
}

// The byte at `at`, or nothing past the end.
std::optional<std::uint8_t> archive_byte(const decoding::archive_input& archive, std::uint64_t at) {
    std::uint8_t byte = 0;
    if (archive.read_at(at, std::span(&byte, 1)).value_or(0) != 1) return std::nullopt;
    return byte;
}

void extract_archive(const extraction_request& request, member_output& output,
                     extraction_report& report, bool pak) {
    const auto file = decoding::file_input::open(request.source);
    if (!file.ok()) {
        report.archive_failed("cannot open " + request.source.filename().string());
        return;
    }
    const decoding::archive_input& archive = **file;
    std::uint8_t mark = 0;
    if (archive.size() < 2 || archive.read_at(0, std::span(&mark, 1)).value_or(0) != 1 ||
        mark != arc::header_mark) {
        report.archive_failed(pak ? "not a PAK archive" : "not an ARC archive");
        return;
    }
    archive_listing listing = list_members(archive);

    arc::pak_records records;
    if (pak && listing.end_marker_offset) {
        const std::uint64_t start = *listing.end_marker_offset + 2;
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(
            std::min<std::uint64_t>(archive.size() - start, most_record_bytes)));
        tail.resize(archive.read_at(start, tail).value_or(0));
        records = arc::parse_pak_records(tail);
        if (!records.archive_remark.empty()) {
            output.describe_archive(records.archive_remark);
            note_remark(report, "Remark: ", records.archive_remark);
        }
    }

    unsigned number = 0;
    for (const listed_member& member : listing.members) {
        if (arc::method_is_control_entry(member.header.method)) continue;
        ++number;
        std::string name = member.header.name;
        if (auto folder = records.member_folders.find(number);
            request.keep_folders && folder != records.member_folders.end() &&
            !folder->second.empty())
            name = folder->second + "\\" + name;
        const auto remark = records.member_remarks.find(number);
        const std::string method = arc::method_name(member.header.method);
        member_header described;
        described.name = name;
        described.size = member.header.original_size;
        described.packed_size = member.header.compressed_size;
        described.method = method;
        described.crc = member.header.crc;
        described.dos_date_time =
            std::uint32_t{member.header.dos_date} << 16 | member.header.dos_time;
        if (remark != records.member_remarks.end()) described.comment = remark->second;
        output.describe_member(described);
        extract_member(archive, member, name, output, report);
        if (remark != records.member_remarks.end())
            note_remark(report, name + ": ", remark->second);
    }

    if (!listing.problem.empty()) report.archive_damaged(listing.problem);
    if (!records.problem.empty()) {
        report.archive_damaged("Extended records: " + records.problem);
    } else if (!pak && listing.end_marker_offset &&
               archive_byte(archive, *listing.end_marker_offset + 2) == 0xFE) {
        report.archive_failed(
            "PAK's extended records (folders, remarks) follow the end of the "
            "archive: read it as a PAK archive");
    } else if (listing.end_marker_offset) {
        decoding::check_archive_end(archive, *listing.end_marker_offset + 2 + records.length,
                                    report);
    }
}

// Which of the two a chain of member headers from the start is: ARC, or PAK when a member is
// crushed (10) or distilled (11) or records follow the end mark. Every header must name a
// method of 1-11 and a name of printable bytes, and its data must lie inside the file; the
// chain ends at the end mark or the file's end. None when not one member is found.
enum class chain_kind { none, arc, pak };

chain_kind kind_of_chain(std::span<const std::uint8_t> file, std::uint64_t size) {
    if (file.empty() || file[0] != arc::header_mark) return chain_kind::none;
    std::uint64_t at = 0;
    bool pak = false;
    int members = 0;
    while (at < file.size()) {
        const auto header = arc::parse_member_header(file.subspan(static_cast<std::size_t>(at)));
        if (!header) return members > 0 ? chain_kind::arc : chain_kind::none;
        if (header->method == 0) {
            if (members == 0) return chain_kind::none;  // an empty archive is no evidence
            // PAK keeps records after its end mark.
            if (at + 2 < size) pak = true;
            break;
        }
        if (header->method > 11) return chain_kind::none;
        const bool printable = std::all_of(header->name.begin(), header->name.end(),
                                           [](unsigned char c) { return c >= 0x20 && c != 0x7F; });
        if (header->name.empty() || !printable) return chain_kind::none;
        if (header->method >= 10) pak = true;
        at += 2 + arc::header_rest_size(header->method) + header->compressed_size;
        if (at > size) return members > 0 ? chain_kind::arc : chain_kind::none;
        ++members;
    }
    return pak ? chain_kind::pak : chain_kind::arc;
}

}  // namespace

void extract_arc(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    extract_archive(request, output, report, false);
}

void extract_pak(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    extract_archive(request, output, report, true);
}

detection detect_arc(std::span<const std::uint8_t> head, std::uint64_t size) {
    return kind_of_chain(head, size) == chain_kind::arc ? detection::archive : detection::none;
}

detection detect_pak(std::span<const std::uint8_t> head, std::uint64_t size) {
    return kind_of_chain(head, size) == chain_kind::pak ? detection::archive : detection::none;
}

}  // namespace archive::arc
