// The HA walk: the member headers one after another from offset 4, as many as the archive header
// counts (deleted members skipped), each member decoded into the output and its CRC-32 checked.
// HA has no end mark: the count says where the archive ends, and after that only transfer
// padding may follow.
#include "archive/ha/ha_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/decoding/archive_end.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/ha/ha_asc.h"
#include "archive/ha/ha_header.h"
#include "archive/ha/ha_hsc.h"

namespace archive::ha {

namespace decoding = archive::decoding;
using archive::detection;
using archive::extraction_report;
using archive::extraction_request;
using archive::member_output;

namespace {

bool known_method(std::uint8_t method) {
    return method <= method_hsc || method == method_folder || method == method_special;
}

// The member's name as the output takes it: its folders joined by '\', or its last name alone
// when folders are not kept.
std::string name_of(const member_header& h, bool keep_folders) {
    if (!keep_folders) return h.name;
    std::string name = h.path;
    std::replace(name.begin(), name.end(), '\xFF', '\\');
    while (!name.empty() && name.back() == '\\') name.pop_back();
    if (!name.empty()) name += '\\';
    return name + h.name;
}

decoding::decode_result copy_stored(decoding::byte_source& data, decoding::bounded_output& out) {
    for (auto piece = data.next(); !piece.empty(); piece = data.next()) {
        if (!out.put(piece)) {
            if (out.refused()) return decoding::refused();
            return decoding::damaged("longer than its header declares");
        }
    }
    return out.finish();
}

void extract_member(const decoding::archive_input& archive, const member_header& h,
                    std::uint64_t data_offset, std::uint64_t available, const std::string& name,
                    member_output& output, extraction_report& report) {
    if (h.method == method_special) {
        report.member_failed(name, "not extracted: a link, device or pipe");
        return;
    }
    if (!known_method(h.method)) {
        report.member_failed(name, "unsupported method: " + method_name(h.method));
        return;
    }
    if (!output.open_member(name, h.original_size)) return;
    output.set_member_time(h.unix_time);
    decoding::byte_source data(archive, data_offset, available);
    decoding::bounded_output decoded(output, h.original_size,
                                     h.method == method_asc ? asc_window : 0,
                                     decoding::checksum::crc32);
    decoding::decode_result result = h.method == method_asc   ? decode_asc(data, decoded)
                                     : h.method == method_hsc ? decode_hsc(data, decoded)
                                                              : copy_stored(data, decoded);
    std::string problem;
    if (result.is(decoding::problem_kind::refused)) {
        output.close_member(false);
        return;
    }
    if (available < h.packed_size || data.read_failed()) {
        problem = "damaged: the archive ends inside its data";
    } else if (!result.ok()) {
        problem = "damaged: " + result.message();
    } else if (!decoded.reached()) {
        problem = "damaged: shorter than its header declares";
    } else if (decoded.checksum_value() != h.crc) {
        problem = "CRC error";
    }
    output.close_member(problem.empty());
    if (!problem.empty()) report.member_damaged(name, problem);
}

std::uint16_t le16(const std::uint8_t* b) {
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

}  // namespace

detection detect_ha(std::span<const std::uint8_t> head, std::uint64_t size) {
    if (head.size() < archive_header_size || head[0] != 'H' || head[1] != 'A')
        return detection::none;
    if (le16(head.data() + 2) == 0)
        return size == archive_header_size ? detection::archive : detection::none;
    const auto first = parse_member_header(head.subspan(archive_header_size));
    if (!first.ok()) return detection::none;
    const member_header& h = *first;
    if (!h.deleted && (!known_method(h.method) || h.name.empty())) return detection::none;
    if (archive_header_size + h.size + h.packed_size > size) return detection::none;
    return detection::archive;
}

void extract_ha(const extraction_request& request, member_output& output,
                extraction_report& report) {
    const auto file = decoding::open_archive(request.source, report);
    if (!file) return;
    const decoding::archive_input& archive = *file;
    const std::uint64_t size = archive.size();
    std::uint8_t start[archive_header_size] = {};
    if (archive.read_at(0, start).value_or(0) != archive_header_size || start[0] != 'H' ||
        start[1] != 'A') {
        report.archive_failed("not an HA archive");
        return;
    }
    const unsigned count = le16(start + 2);
    std::vector<std::uint8_t> window(most_member_header_size);
    std::uint64_t at = archive_header_size;
    for (unsigned found = 0; found < count;) {
        if (at >= size) {
            report.archive_damaged("the archive ends after " + std::to_string(found) + " of its " +
                                   std::to_string(count) + " members");
            return;
        }
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(most_member_header_size, size - at));
        const auto got = archive.read_at(at, std::span(window.data(), want));
        if (!got || *got != want) {
            report.archive_failed("the archive cannot be read at offset " + std::to_string(at));
            return;
        }
        const auto parsed = parse_member_header(std::span(window.data(), want));
        if (parsed.is(decoding::problem_kind::cut_short)) {
            report.archive_damaged(parsed.message());
            return;
        }
        if (!parsed.ok()) {
            report.archive_damaged("bad member header at offset " + std::to_string(at));
            return;
        }
        const member_header& h = *parsed;
        const std::uint64_t data_offset = at + h.size;
        const std::uint64_t available = std::min<std::uint64_t>(h.packed_size, size - data_offset);
        at = data_offset + h.packed_size;
        if (h.deleted) continue;
        ++found;
        if (!request.keep_folders && h.method == method_folder) continue;
        const std::string name = name_of(h, request.keep_folders);
        const std::string method = method_name(h.method);
        archive::member_header described;
        described.name = name;
        described.folder = h.method == method_folder;
        if (!described.folder) {
            described.size = h.original_size;
            described.packed_size = h.packed_size;
            described.crc = h.crc;
        }
        described.method = method;
        described.attributes = h.attributes;
        output.describe_member(described);
        if (described.folder) {
            output.make_directory(name);
        } else {
            extract_member(archive, h, data_offset, available, name, output, report);
        }
    }
    if (at <= size) decoding::check_archive_end(archive, at, report);
}

}  // namespace archive::ha
