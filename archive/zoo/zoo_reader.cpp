// The ZOO reader: follows the chain of directory entries from the archive header to the entry
// that ends it (next = 0), decodes each member that is not deleted into the member_output and
// checks its CRC-16. An entry whose own CRC fails is damage and its member is not written; the
// chain must reach its end entry, and after the last structure of the archive only a transfer's
// padding may follow.
#include "archive/zoo/zoo_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/arj/huffman_lz_decoder.h"
#include "archive/decoding/archive_end.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/zoo/zoo_directory.h"
#include "archive/zoo/zoo_lzw.h"

namespace archive::zoo {
namespace {

namespace decoding = archive::decoding;
using archive::extraction_report;
using archive::member_output;

// Method 2 is LHA's -lh5- (an 8 KB window, 14 position codes); a match before the first byte
// is damage, since ZOO's window starts empty.
constexpr archive::arj::huffman_lz_form zoo_lh5_form{14, 4, std::size_t{1} << 13, false};

// Reads [at, at + length) whole, or nothing when the archive does not hold it.
std::optional<std::string> read_text(const decoding::archive_input& archive, std::uint64_t at,
                                     std::uint64_t length) {
    if (at > archive.size() || length > archive.size() - at) return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    if (archive.read_at(at, bytes).value_or(0) != text.size()) return std::nullopt;
    return text;
}

// The entry at `at`, or why the chain cannot go on from there.
decoding::result<directory_entry> read_entry_at(const decoding::archive_input& archive,
                                                std::uint64_t at) {
    const auto unreadable = [at] {
        return decoding::io_problem("the archive cannot be read at offset " + std::to_string(at));
    };
    std::uint8_t fixed[entry_fixed_size];
    const std::uint64_t left = at < archive.size() ? archive.size() - at : 0;
    const auto got =
        archive.read_at(at, std::span(fixed, std::min<std::uint64_t>(left, sizeof fixed)));
    if (!got) return unreadable();
    std::vector<std::uint8_t> bytes(fixed, fixed + *got);
    if (bytes.size() >= entry_fixed_size && bytes[4] == 2) {
        const std::size_t variable = bytes[51] | bytes[52] << 8;
        bytes.resize(entry_fixed_size + std::min<std::uint64_t>(variable, left - entry_fixed_size));
        const auto rest = std::span(bytes).subspan(entry_fixed_size);
        if (archive.read_at(at + entry_fixed_size, rest).value_or(0) != rest.size())
            return unreadable();
    }
    auto parsed = parse_directory_entry(bytes);
    if (parsed.is(decoding::problem_kind::damaged))
        return decoding::damaged("bad directory entry at offset " + std::to_string(at));
    return parsed;
}

decoding::decode_result copy_stored(decoding::byte_source& data, decoding::bounded_output& out) {
    for (auto piece = data.next(); !piece.empty(); piece = data.next()) {
        if (!out.put(piece))
            return out.refused() ? decoding::refused()
                                 : decoding::damaged("more data than the header declares");
    }
    return out.finish();
}

void extract_member(const decoding::archive_input& archive, const directory_entry& entry,
                    const std::string& name, member_output& output, extraction_report& report) {
    if (entry.method > 2) {
        report.member_failed(name, "unsupported method: " + method_name(entry.method));
        return;
    }
    if (!output.open_member(name, entry.size)) return;
    output.set_member_time(archive::unix_time_of_dos(entry.dos_date, entry.dos_time));
    const std::uint64_t available =
        entry.data_at < archive.size()
            ? std::min<std::uint64_t>(entry.packed_size, archive.size() - entry.data_at)
            : 0;
    decoding::byte_source data(archive, entry.data_at, available);
    decoding::bounded_output decoded(output, entry.size,
                                     entry.method == 2 ? zoo_lh5_form.history : 0,
                                     decoding::checksum::crc16);
    decoding::decode_result result;
    if (entry.method == 0) {
        result = copy_stored(data, decoded);
    } else if (entry.method == 1) {
        result = decode_lzw(data, decoded);
    } else {
        result = archive::arj::decode_huffman_lz(data, decoded, zoo_lh5_form);
    }
    const bool refused = result.is(decoding::problem_kind::refused) || decoded.refused();
    std::string problem;
    if (refused) {
    } else if (available < entry.packed_size || data.read_failed()) {
        problem = "damaged: the archive ends inside its data";
    } else if (!result.ok()) {
        problem = "damaged: " + result.message();
    } else if (!decoded.reached()) {
        problem = "damaged: shorter than its header declares";
    } else if (decoded.checksum_value() != entry.crc) {
        problem = "CRC error";
    }
    output.close_member(problem.empty() && !refused);
    if (!problem.empty()) report.member_damaged(name, problem);
}

}  // namespace

void read_zoo(const decoding::archive_input& archive, bool keep_folders, member_output& output,
              extraction_report& report) {
    std::uint8_t header_bytes[header_size] = {};
    const auto got = archive.read_at(0, header_bytes).value_or(0);
    const auto header = parse_archive_header(std::span(header_bytes, got));
    if (!header.ok()) {
        report.archive_failed(header.message());
        return;
    }
    std::uint64_t end = got < header_size ? old_header_size : header_size;
    if (header->comment_length > 0) {
        if (const auto comment = read_text(archive, header->comment_at, header->comment_length)) {
            output.describe_archive(*comment);
            end = std::max<std::uint64_t>(end, header->comment_at + header->comment_length);
        } else {
            report.archive_damaged("the archive's comment lies past its end");
        }
    }

    // The version the archive states: its header's, or the most one of its members needs.
    int needed = header->major_version * 100 + header->minor_version;
    const auto describe_version = [&] {
        output.describe_format(std::to_string(needed / 100) + "." + std::to_string(needed % 100));
    };
    describe_version();
    unsigned deleted = 0;
    std::string problem;
    for (std::uint64_t at = header->first_entry;;) {
        const auto read = read_entry_at(archive, at);
        if (!read.ok()) {
            problem = read.message();
            break;
        }
        const directory_entry& entry = *read;
        end = std::max(end, at + entry.length);
        if (entry.next == 0) break;
        if (entry.next <= at) {
            problem = "the chain of directory entries turns back at offset " + std::to_string(at);
            break;
        }
        at = entry.next;
        if (std::uint64_t{entry.data_at} + entry.packed_size <= archive.size())
            end = std::max<std::uint64_t>(end, std::uint64_t{entry.data_at} + entry.packed_size);
        std::string comment;
        if (entry.comment_length > 0) {
            if (auto text = read_text(archive, entry.comment_at, entry.comment_length)) {
                comment = std::move(*text);
                end = std::max<std::uint64_t>(end, entry.comment_at + entry.comment_length);
            }
        }
        if (entry.deleted) {
            ++deleted;
            continue;
        }
        const std::string name =
            keep_folders ? entry.path()
                         : (entry.long_name.empty() ? entry.short_name : entry.long_name);
        const std::string method = method_name(entry.method);
        archive::member_header described;
        described.name = name;
        described.size = entry.size;
        described.packed_size = entry.packed_size;
        described.method = method;
        described.crc = entry.crc;
        described.dos_date_time = std::uint32_t{entry.dos_date} << 16 | entry.dos_time;
        described.comment = comment;
        if (entry.major_version * 100 + entry.minor_version > needed) {
            needed = entry.major_version * 100 + entry.minor_version;
            describe_version();
        }
        output.describe_member(described);
        if (!entry.entry_crc_good) {
            report.member_damaged(name, "damaged: its directory entry's CRC does not match");
            continue;
        }
        if (entry.comment_length > 0 && comment.empty())
            report.archive_damaged("the comment of " + name + " lies past the end of the archive");
        extract_member(archive, entry, name, output, report);
    }
    if (deleted > 0)
        report.note(std::to_string(deleted) +
                    (deleted == 1 ? " deleted entry" : " deleted entries") + " skipped");
    if (!problem.empty()) {
        report.archive_damaged(problem);
        return;
    }
    decoding::check_archive_end(archive, end, report);
}

void extract_zoo(const archive::extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto file = decoding::open_archive(request.source, report);
    if (!file) return;
    read_zoo(*file, request.keep_folders, output, report);
}

archive::detection detect_zoo(std::span<const std::uint8_t> head, std::uint64_t size) {
    const auto header = parse_archive_header(head);
    if (!header.ok() || header->first_entry >= size) return archive::detection::none;
    const std::uint64_t first = header->first_entry;
    if (first + 4 <= head.size()) {
        const auto tag =
            static_cast<std::uint32_t>(head[first] | head[first + 1] << 8 | head[first + 2] << 16) |
            std::uint32_t{head[first + 3]} << 24;
        if (tag != zoo_tag) return archive::detection::none;
    }
    return archive::detection::archive;
}

}  // namespace archive::zoo
