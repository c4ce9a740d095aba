// The readers of squeezed and crunched files: one member each, under the name its header
// stores, decoded into the member output and checked against the header's (or the trailing)
// byte sum. Squeezed files are ARC's method 4 (its decoder: the same Huffman tree and 0x90
// packing); crunched files are crunch_decoder's.
#include <algorithm>
#include <functional>
#include <vector>

#include "archive/arc/arc_output.h"
#include "archive/arc/arc_squeeze.h"
#include "archive/cpm/byte_sum_output.h"
#include "archive/cpm/cpm_readers.h"
#include "archive/cpm/crunch_decoder.h"
#include "archive/cpm/crunched_header.h"
#include "archive/cpm/squeezed_header.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::cpm {
namespace {

using archive::decoding::archive_input;
using archive::decoding::byte_source;

constexpr std::size_t head_bytes = 1024;
constexpr std::size_t tail_bytes = 136;  // a stamp and a record's padding

std::vector<std::uint8_t> bytes_at(const archive_input& input, std::uint64_t offset,
                                   std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    bytes.resize(input.read_at(offset, bytes).value_or(0));
    return bytes;
}

std::string hex16(std::uint16_t value) {
    const char* digits = "0123456789ABCDEF";
    return {digits[value >> 12 & 0xF], digits[value >> 8 & 0xF], digits[value >> 4 & 0xF],
            digits[value & 0xF]};
}

// A CP/M or DOS file name holds no folders: a '/' or '\' in one is part of the name.
std::string file_name(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return name;
}

struct one_member {
    std::string name;
    std::string method;
    std::string comment;
    std::uint64_t data_offset = 0;
    std::uint64_t trailer = 0;  // bytes after the data that are not part of it (a byte sum)
    std::optional<std::uint32_t> dos_date_time;
    // Decodes the data into the output; returns the checksum to compare with, if any.
    std::function<std::optional<std::uint16_t>(byte_source&, archive::arc::decoded_output&)> decode;
};

void extract_one(const archive_input& input, const one_member& member,
                 archive::decoding::member_output& output,
                 archive::decoding::extraction_report& report) {
    archive::decoding::member_header described;
    described.name = member.name;
    described.packed_size =
        input.size() - std::min(input.size(), member.data_offset + member.trailer);
    described.method = member.method;
    described.dos_date_time = member.dos_date_time;
    described.comment = member.comment;
    output.describe_member(described);
    if (!output.open_member(member.name, archive::decoding::unknown_size)) return;
    if (member.dos_date_time) {
        const std::int64_t when =
            archive::unix_time_of_dos(static_cast<std::uint16_t>(*member.dos_date_time >> 16),
                                      static_cast<std::uint16_t>(*member.dos_date_time & 0xFFFF));
        if (when >= 0) output.set_member_time(when);
    }
    byte_sum_output summed(output);
    archive::decoding::bounded_output bounded(summed, archive::decoding::unknown_size);
    byte_source source(input, member.data_offset, input.size() - member.data_offset);
    std::string damage;
    std::optional<std::uint16_t> expected;
    try {
        archive::arc::decoded_output decoded(bounded);
        expected = member.decode(source, decoded);
    } catch (const archive::arc::decode_failure& failure) {
        damage = failure.what();
    } catch (const archive::arc::output_refused&) {
    }
    const auto finished = bounded.finish();
    if (bounded.refused() || finished.is(archive::decoding::problem_kind::refused)) {
        output.close_member(false);
        return;
    }
    if (damage.empty() && source.read_failed()) damage = "the file cannot be read";
    if (!damage.empty()) {
        report.member_damaged(member.name, "damaged: " + damage);
        output.close_member(false);
        return;
    }
    if (expected && summed.sum() != *expected) {
        report.member_damaged(member.name, "checksum error: the header gives " + hex16(*expected) +
                                               ", the bytes sum to " + hex16(summed.sum()));
        output.close_member(false);
        return;
    }
    output.close_member(true);
}

std::unique_ptr<archive::decoding::file_input> open_input(
    const archive::extraction_request& request, archive::decoding::extraction_report& report) {
    return archive::decoding::open_archive(request.source, report);
}

}  // namespace

void extract_squeezed(const archive::extraction_request& request,
                      archive::decoding::member_output& output,
                      archive::decoding::extraction_report& report) {
    const auto input = open_input(request, report);
    if (!input) return;
    const auto header = read_squeezed_header(
        bytes_at(*input, 0, std::min<std::uint64_t>(input->size(), head_bytes)));
    if (!header) {
        report.archive_failed("not a squeezed file");
        return;
    }
    one_member member;
    member.name = file_name(header->name);
    member.method = "Squeeze";
    member.data_offset = header->data_offset;
    member.dos_date_time = header->dos_date_time;
    if (!header->sq2) {
        const std::uint64_t from = input->size() > tail_bytes ? input->size() - tail_bytes : 0;
        member.dos_date_time = squeezed_trailer_stamp(
            bytes_at(*input, from, static_cast<std::size_t>(input->size() - from)));
    }
    const std::uint16_t checksum = header->checksum;
    member.decode = [checksum](byte_source& source, archive::arc::decoded_output& out) {
        archive::arc::unsqueeze(source, out);
        return std::optional<std::uint16_t>(checksum);
    };
    extract_one(*input, member, output, report);
}

void extract_crunched(const archive::extraction_request& request,
                      archive::decoding::member_output& output,
                      archive::decoding::extraction_report& report) {
    const auto input = open_input(request, report);
    if (!input) return;
    const auto header = read_crunched_header(
        bytes_at(*input, 0, std::min<std::uint64_t>(input->size(), head_bytes)));
    if (!header) {
        report.archive_failed("not a crunched file");
        return;
    }
    one_member member;
    member.name = file_name(header->name);
    member.comment = header->comment;
    member.method = header->version_1() ? "LZW 1.0" : "LZW 2.0";
    member.data_offset = header->data_offset;
    member.trailer = header->has_checksum ? 2 : 0;
    const bool version_1 = header->version_1(), has_checksum = header->has_checksum;
    const archive_input& in = *input;
    const std::uint64_t data_offset = header->data_offset;
    member.decode = [&in, version_1, has_checksum, data_offset](byte_source& source,
                                                                archive::arc::decoded_output& out) {
        const std::uint64_t after = uncrunch(source, version_1, out);
        if (!has_checksum) return std::optional<std::uint16_t>();
        std::uint8_t sum[2];
        if (in.read_at(data_offset + after, sum).value_or(0) != 2)
            throw archive::arc::decode_failure("the byte sum after the data is missing");
        return std::optional<std::uint16_t>(static_cast<std::uint16_t>(sum[0] | sum[1] << 8));
    };
    extract_one(*input, member, output, report);
}

}  // namespace archive::cpm
