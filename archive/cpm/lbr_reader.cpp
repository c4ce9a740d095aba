// The LBR reader: the directory, then each active member copied out as stored and checked
// against its CRC. Members that are themselves squeezed or crunched ("?Q?", "?Z?") are written
// as they are; dosunpack's --recursive unpacks them in turn, told by their content.
#include <algorithm>
#include <vector>

#include "archive/cpm/cpm_readers.h"
#include "archive/cpm/lbr_directory.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/crc.h"

namespace archive::cpm {
namespace {

constexpr std::uint64_t most_directory_bytes = std::uint64_t{0xFFFF} * lbr_sector;

char hex_digit(unsigned value) {
    return "0123456789ABCDEF"[value & 0x0F];
}

std::string hex16(std::uint16_t value) {
    return {hex_digit(value >> 12), hex_digit(value >> 8), hex_digit(value >> 4), hex_digit(value)};
}

void extract_member(const archive::decoding::archive_input& input, const lbr_entry& entry,
                    archive::decoding::member_output& output,
                    archive::decoding::extraction_report& report) {
    const auto stamp = entry.changed != 0 ? dos_date_time_of_cpm(entry.changed, entry.changed_time)
                                          : dos_date_time_of_cpm(entry.created, entry.created_time);
    archive::decoding::member_header header;
    header.name = entry.name;
    header.size = entry.size();
    header.packed_size = std::uint64_t{entry.sectors} * lbr_sector;
    header.method = "Stored";
    if (entry.crc != 0) header.crc = entry.crc;
    header.dos_date_time = stamp;
    output.describe_member(header);
    if (!output.open_member(entry.name, entry.size())) return;
    if (stamp) {
        const std::int64_t when = archive::unix_time_of_dos(
            static_cast<std::uint16_t>(*stamp >> 16), static_cast<std::uint16_t>(*stamp & 0xFFFF));
        if (when >= 0) output.set_member_time(when);
    }
    if (entry.offset() + entry.size() > input.size()) {
        report.member_damaged(entry.name, "damaged: the library is cut short inside it");
        output.close_member(false);
        return;
    }
    archive::decoding::byte_source source(input, entry.offset(), entry.size());
    std::uint16_t crc = 0;
    std::uint64_t copied = 0;
    for (auto piece = source.next(); !piece.empty(); piece = source.next()) {
        crc = archive::decoding::crc16_ccitt_update(crc, piece);
        copied += piece.size();
        if (!output.write_member(piece)) {
            output.close_member(false);
            return;
        }
    }
    if (copied != entry.size()) {
        report.member_damaged(entry.name, "damaged: the library cannot be read");
        output.close_member(false);
        return;
    }
    if (entry.crc != 0 && crc != entry.crc) {
        report.member_damaged(entry.name, "CRC error: the directory gives " + hex16(entry.crc) +
                                              ", the bytes have " + hex16(crc));
        output.close_member(false);
        return;
    }
    output.close_member(true);
}

}  // namespace

void extract_lbr(const archive::extraction_request& request,
                 archive::decoding::member_output& output,
                 archive::decoding::extraction_report& report) {
    const auto input = archive::decoding::open_archive(request.source, report);
    if (!input) return;
    std::vector<std::uint8_t> first(std::min<std::uint64_t>(input->size(), lbr_sector));
    if (input->read_at(0, first).value_or(0) != first.size() || !lbr_directory_sectors(first)) {
        report.archive_failed("not an LBR library");
        return;
    }
    const std::uint64_t length =
        std::min(std::uint64_t{*lbr_directory_sectors(first)} * lbr_sector, most_directory_bytes);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(length, input->size())));
    bytes.resize(input->read_at(0, bytes).value_or(0));
    if (bytes.size() < length) {
        report.archive_damaged("the library is cut short inside its directory");
    }
    const lbr_directory directory = read_lbr_directory(bytes);
    if (bytes.size() == length && directory.crc != 0 && lbr_directory_crc(bytes) != directory.crc)
        report.archive_damaged("the directory's CRC fails: it is damaged");
    std::size_t deleted = 0;
    for (const lbr_entry& entry : directory.entries) {
        if (entry.status == 0xFE) ++deleted;
        if (entry.status != 0) continue;
        if (entry.index < directory.sectors) {
            report.member_damaged(entry.name, "damaged: its data lies inside the directory");
            continue;
        }
        extract_member(*input, entry, output, report);
    }
    if (deleted != 0)
        report.note(std::to_string(deleted) + " deleted member" + (deleted == 1 ? "" : "s") +
                    " skipped");
}

}  // namespace archive::cpm
