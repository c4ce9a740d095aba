// The HYP walk. Byte grammar (little-endian):
//
//   archive  member* (no end mark: the file ends after the last member's data)
//   member   0x1A method:2 ("ST" stored, "HP" packed) version:u8 (BCD: 0x25 for 2.5)
//            packed:u32 original:u32 date-time:u32 (DOS time low, date high)
//            checksum:u32 attributes:u8 name_length:u8 name[name_length] data[packed]
//   checksum of the packed data: for each byte, add it, then rotate the sum left by one bit
//
// Each member's checksum is checked before it is decoded (a member whose data does not match
// is not decoded); the decoded member must come out at its declared size.
#include "archive/hyp/hyp_reader.h"

#include <algorithm>
#include <bit>
#include <string>

#include "archive/decoding/archive_end.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/hyp/hyp_decoder.h"

namespace archive::hyp {

namespace decoding = archive::decoding;
using archive::detection;
using archive::extraction_request;
using archive::decoding::extraction_report;
using archive::decoding::member_output;

namespace {

constexpr std::size_t fixed_header_size = 22;

struct member_header {
    bool packed = false;
    std::uint8_t version = 0;
    std::uint32_t packed_size = 0, original_size = 0, dos_date_time = 0, checksum = 0;
    std::uint8_t attributes = 0;
    std::size_t name_length = 0;
};

std::uint32_t le32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

// The fixed part of a member header; false when it is none.
bool parse_fixed(std::span<const std::uint8_t> b, member_header& h) {
    if (b.size() < fixed_header_size || b[0] != 0x1A) return false;
    const bool stored = b[1] == 'S' && b[2] == 'T';
    h.packed = b[1] == 'H' && b[2] == 'P';
    if (!stored && !h.packed) return false;
    h.version = b[3];
    h.packed_size = le32(&b[4]);
    h.original_size = le32(&b[8]);
    h.dos_date_time = le32(&b[12]);
    h.checksum = le32(&b[16]);
    h.attributes = b[20];
    h.name_length = b[21];
    return true;
}

std::uint32_t checksum_of(decoding::byte_source& data) {
    std::uint32_t sum = 0;
    for (auto piece = data.next(); !piece.empty(); piece = data.next())
        for (const std::uint8_t b : piece) sum = std::rotl(sum + b, 1);
    return sum;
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
                    std::uint64_t data_at, std::uint64_t available, const std::string& name,
                    member_output& output, extraction_report& report) {
    {
        decoding::byte_source data(archive, data_at, available);
        if (available < h.packed_size || checksum_of(data) != h.checksum || data.read_failed()) {
            report.member_damaged(name, available < h.packed_size
                                            ? "damaged: the archive ends inside its data"
                                            : "checksum error (of its packed data)");
            return;
        }
    }
    if (!output.open_member(name, h.original_size)) return;
    output.set_member_time(
        archive::unix_time_of_dos(static_cast<std::uint16_t>(h.dos_date_time >> 16),
                                  static_cast<std::uint16_t>(h.dos_date_time)));
    decoding::byte_source data(archive, data_at, available);
    decoding::bounded_output decoded(output, h.original_size);
    const decoding::decode_result result =
        h.packed ? decode_hyper(h.version, data, decoded) : copy_stored(data, decoded);
    std::string problem;
    if (!result.ok() && !result.is(decoding::problem_kind::refused)) {
        problem = "damaged: " + result.message();
    } else if (result.ok() && !decoded.reached()) {
        problem = "damaged: shorter than its header declares";
    }
    output.close_member(result.ok() && problem.empty());
    if (!problem.empty()) report.member_damaged(name, problem);
}

}  // namespace

detection detect_hyp(std::span<const std::uint8_t> head, std::uint64_t size) {
    member_header h;
    if (!parse_fixed(head, h) || h.name_length == 0 ||
        head.size() < fixed_header_size + h.name_length)
        return detection::none;
    const auto name = head.subspan(fixed_header_size, h.name_length);
    if (!std::all_of(name.begin(), name.end(), [](std::uint8_t c) { return c >= 0x20; }))
        return detection::none;
    return fixed_header_size + h.name_length + h.packed_size <= size ? detection::archive
                                                                     : detection::none;
}

void extract_hyp(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto file = decoding::open_archive(request.source, report);
    if (!file) return;
    const decoding::archive_input& archive = *file;
    const std::uint64_t size = archive.size();
    std::uint8_t header[fixed_header_size + 255];
    std::uint8_t most_version = 0;  // of the members so far, BCD
    for (std::uint64_t at = 0; at < size;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof header, size - at));
        if (archive.read_at(at, std::span(header, want)).value_or(0) != want) {
            report.archive_failed("the archive cannot be read at offset " + std::to_string(at));
            return;
        }
        member_header h;
        if (!parse_fixed(std::span(header, want), h)) {
            if (at == 0) {
                report.archive_failed("not a HYP archive");
            } else if (header[0] == 0x1A && want < fixed_header_size &&
                       !std::all_of(header, header + want,
                                    [](std::uint8_t c) { return c == 0x1A || c == 0; })) {
                report.archive_damaged("the archive ends inside a member header");
            } else {
                decoding::check_archive_end(archive, at, report);
            }
            return;
        }
        if (want < fixed_header_size + h.name_length) {
            report.archive_damaged("the archive ends inside a member header");
            return;
        }
        std::string name(reinterpret_cast<const char*>(header) + fixed_header_size, h.name_length);
        if (!request.keep_folders) {
            const auto slash = name.find_last_of("\\/");
            if (slash != std::string::npos) name.erase(0, slash + 1);
        }
        const std::uint64_t data_at = at + fixed_header_size + h.name_length;
        const std::uint64_t available = std::min<std::uint64_t>(h.packed_size, size - data_at);
        archive::decoding::member_header described;
        described.name = name;
        described.size = h.original_size;
        described.packed_size = h.packed_size;
        described.method = h.packed ? "HP" : "ST";
        described.dos_date_time = h.dos_date_time;
        described.attributes = h.attributes;
        if (h.version > most_version) {
            most_version = h.version;
            output.describe_format(std::to_string(h.version >> 4) + "." +
                                   std::to_string(h.version & 0x0F));
        }
        output.describe_member(described);
        extract_member(archive, h, data_at, available, name, output, report);
        at = data_at + h.packed_size;
    }
}

}  // namespace archive::hyp
