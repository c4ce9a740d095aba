// The SQZ walk: the blocks one after another from offset 8 up to the end block, each member
// decoded into the output and its CRC-32 checked, the archive's comment decoded and shown. After
// a password block the members are encrypted: each is refused by name, nothing of it written.
// After the end block only transfer padding may follow.
#include "archive/sqz/sqz_reader.h"

#include <algorithm>
#include <string>

#include "archive/decoding/archive_end.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/sqz/sqz_decoder.h"
#include "archive/sqz/sqz_header.h"

namespace archive::sqz {

namespace decoding = archive::decoding;
using archive::detection;
using archive::extraction_report;
using archive::extraction_request;
using archive::member_output;

namespace {

std::string method_name(std::uint8_t method) {
    return method == 0 ? "stored" : "method " + std::to_string(method);
}

decoding::decode_result decode(std::uint8_t method, decoding::byte_source& data,
                               decoding::bounded_output& out) {
    if (method != 0) return decode_squeezed(method, data, out);
    for (auto piece = data.next(); !piece.empty(); piece = data.next()) {
        if (!out.put(piece)) {
            if (out.refused()) return decoding::refused();
            return decoding::damaged("longer than its header declares");
        }
    }
    return out.finish();
}

// Decodes one stored or squeezed stream and checks it; refused when the output refused bytes
// (it has said why).
decoding::result<void> decode_checked(const decoding::archive_input& archive, std::uint64_t offset,
                                      std::uint32_t packed, std::uint64_t available,
                                      std::uint8_t method, std::uint32_t original,
                                      std::uint32_t crc, member_output& output) {
    decoding::byte_source data(archive, offset, available);
    decoding::bounded_output decoded(output, original, method == 0 ? 0 : window_size,
                                     decoding::checksum::crc32);
    const decoding::decode_result result = decode(method, data, decoded);
    if (result.is(decoding::problem_kind::refused)) return result;
    if (available < packed || data.read_failed())
        return decoding::cut_short("damaged: the archive ends inside its data");
    if (!result.ok()) return decoding::damaged("damaged: " + result.message());
    if (!decoded.reached()) return decoding::damaged("damaged: shorter than its header declares");
    if (decoded.checksum_value() != crc) return decoding::damaged("CRC error");
    return {};
}

// Keeps the bytes of the archive's comment.
class comment_output final : public member_output {
  public:
    std::string text;
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t) override { return true; }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        text.append(bytes.begin(), bytes.end());
        return true;
    }
    void close_member(bool) override {}
};

std::uint16_t le16(const std::uint8_t* b) {
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t le32(const std::uint8_t* b) {
    return le16(b) | std::uint32_t{le16(b + 2)} << 16;
}

bool known_method(std::uint8_t method) {
    return method <= 4;
}

}  // namespace

detection detect_sqz(std::span<const std::uint8_t> head, std::uint64_t size) {
    if (!is_archive_header(head) || head.size() <= archive_header_size) return detection::none;
    const auto rest = head.subspan(archive_header_size);
    const std::uint8_t kind = rest[0];
    if (kind == end_block || kind == password_block) return detection::archive;
    if (kind < first_member_size) {
        // A comment block's length is its third and fourth bytes, another block's its first two.
        if (rest.size() < (kind == comment_block ? 5u : 3u)) return detection::none;
        const std::uint64_t length =
            kind == comment_block ? 10 + le16(rest.data() + 3) : 3 + le16(rest.data() + 1);
        return archive_header_size + length <= size ? detection::archive : detection::none;
    }
    const auto first = parse_member_header(rest);
    if (!first.ok() || !known_method(first->method)) return detection::none;
    return archive_header_size + first->size + first->packed_size <= size ? detection::archive
                                                                          : detection::none;
}

void extract_sqz(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto file = decoding::open_archive(request.source, report);
    if (!file) return;
    const decoding::archive_input& archive = *file;
    const std::uint64_t size = archive.size();
    std::uint8_t start[archive_header_size] = {};
    if (archive.read_at(0, start).value_or(0) != archive_header_size || !is_archive_header(start)) {
        report.archive_failed("not an SQZ archive");
        return;
    }
    // The header's version byte, a digit: '1' in every archive SQZ 1.08 writes.
    if (start[5] >= '0' && start[5] <= '9') output.describe_format(std::string(1, char(start[5])));
    bool encrypted = false;
    std::uint8_t block[2 + 255];
    for (std::uint64_t at = archive_header_size;;) {
        if (at >= size) {
            report.archive_damaged("the archive has no end mark");
            return;
        }
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, size - at));
        if (archive.read_at(at, std::span(block, want)).value_or(0) != want) {
            report.archive_failed("the archive cannot be read at offset " + std::to_string(at));
            return;
        }
        const std::uint8_t kind = block[0];
        if (kind == end_block) {
            decoding::check_archive_end(archive, at + 1, report);
            return;
        }
        if (kind < first_member_size) {
            const std::size_t fixed = kind == comment_block ? 10 : kind == password_block ? 7 : 3;
            if (want < fixed) {
                report.archive_damaged("the archive ends inside a block header");
                return;
            }
            const std::uint64_t data_at = at + fixed;
            const std::uint64_t length = kind == comment_block    ? le16(block + 3)
                                         : kind == password_block ? 0
                                                                  : le16(block + 1);
            if (data_at + length > size) {
                report.archive_damaged("the archive ends inside a block at offset " +
                                       std::to_string(at));
                return;
            }
            if (kind == password_block) {
                encrypted = true;
            } else if (kind == comment_block) {
                comment_output comment;
                const auto checked =
                    decode_checked(archive, data_at, static_cast<std::uint32_t>(length), length,
                                   block[5] & 0x0F, le16(block + 1), le32(block + 6), comment);
                if (!checked.ok() && !checked.is(decoding::problem_kind::refused)) {
                    report.archive_damaged("the archive's comment: " + checked.message());
                } else {
                    output.describe_archive(comment.text);
                }
            }
            at = data_at + length;
            continue;
        }
        const auto parsed = parse_member_header(std::span(block, want));
        if (parsed.is(decoding::problem_kind::cut_short)) {
            report.archive_damaged(parsed.message());
            return;
        }
        if (!parsed.ok()) {
            report.archive_damaged("bad member header at offset " + std::to_string(at) + " (" +
                                   parsed.message() + ")");
            return;
        }
        const member_header& h = *parsed;
        const std::uint64_t data_at = at + h.size;
        const std::uint64_t available = std::min<std::uint64_t>(h.packed_size, size - data_at);
        std::string name = h.name;
        if (!request.keep_folders) {
            const auto slash = name.find_last_of("\\/");
            if (slash != std::string::npos) name.erase(0, slash + 1);
        }
        const std::string method = method_name(h.method);
        archive::member_header described;
        described.name = name;
        described.size = h.original_size;
        described.packed_size = h.packed_size;
        described.method = method;
        described.crc = h.crc;
        described.dos_date_time = h.dos_date_time;
        described.attributes = h.attributes;
        output.describe_member(described);
        if (encrypted) {
            report.member_failed(name, "encrypted: not extracted");
        } else if (!known_method(h.method)) {
            report.member_failed(name, "unsupported method: " + std::to_string(h.method));
        } else if (output.open_member(name, h.original_size)) {
            output.set_member_time(
                archive::unix_time_of_dos(static_cast<std::uint16_t>(h.dos_date_time >> 16),
                                          static_cast<std::uint16_t>(h.dos_date_time)));
            const auto checked = decode_checked(archive, data_at, h.packed_size, available,
                                                h.method, h.original_size, h.crc, output);
            output.close_member(checked.ok());
            if (!checked.ok() && !checked.is(decoding::problem_kind::refused))
                report.member_damaged(name, checked.message());
        }
        at = data_at + h.packed_size;
    }
}

}  // namespace archive::sqz
