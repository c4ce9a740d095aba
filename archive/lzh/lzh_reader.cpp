// The LZH reader ("5"): liblhasa walks the headers (levels 0-3); the members of the usual
// methods are decoded by our own code, -lh4- to -lh7- by the static-Huffman LZ77 decoder that
// also reads ARJ's methods 1-3, -lh2- and -lh3- (which liblhasa does not read) by
// lzh_early_decoders and -lh0- / -lz4- (stored) by a plain copy, and those of the rarer methods
// (lh1, lzs, lz5, pm0-pm2) by liblhasa. The archive is read through pread by our
// own input stream, so that each member's compressed bytes are known exactly and no archive is
// held in memory; every member is checked against its CRC-16 by our own computation.
//
// The walk must cover the whole file, since liblhasa ends it alike at the end, at a header cut
// short and at a damaged one:
//   archive := [ program ] { member } [ 0x00 [ padding ] ]
//   member  := header data          (header: levels 0-3; data: its compressed length)
//   program: a self-extractor's code, told by "MZ" at the start, which liblhasa steps over
//   padding: 0x1A or 0x00 up to the next 128-byte block
// Where it stops anywhere else, the bytes left may hold members, and the archive fails.
#include <lhasa.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "archive/archive_formats.h"
#include "archive/arj/huffman_lz_decoder.h"
#include "archive/decoding/archive_end.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/le_cursor.h"
#include "archive/extraction.h"
#include "archive/lzh/lzh_early_decoders.h"

namespace archive::lzh {
namespace {

// The archive as liblhasa's input stream; position is where the reader has got to.
struct file_stream {
    const decoding::archive_input* input = nullptr;
    std::uint64_t position = 0;
};

int stream_read(void* handle, void* buffer, std::size_t length) {
    auto& stream = *static_cast<file_stream*>(handle);
    const auto got =
        stream.input->read_at(stream.position, {static_cast<std::uint8_t*>(buffer), length});
    if (!got) return -1;
    stream.position += *got;
    return static_cast<int>(*got);
}

int stream_skip(void* handle, std::size_t length) {
    auto& stream = *static_cast<file_stream*>(handle);
    if (length > stream.input->size() - stream.position) return 0;
    stream.position += length;
    return 1;
}

void stream_close(void*) {}

const LHAInputStreamType file_stream_type = {stream_read, stream_skip, stream_close};

// One member's compressed bytes, handed to a liblhasa decoder as it asks for them.
struct compressed_data {
    decoding::byte_source* source = nullptr;
    std::span<const std::uint8_t> piece;
};

std::size_t decoder_read(void* buffer, std::size_t length, void* user_data) {
    auto& data = *static_cast<compressed_data*>(user_data);
    if (data.piece.empty()) data.piece = data.source->next();
    const std::size_t count = std::min(length, data.piece.size());
    if (count == 0) return 0;
    std::memcpy(buffer, data.piece.data(), count);
    data.piece = data.piece.subspan(count);
    return count;
}

// The form of the static-Huffman LZ77 methods we decode ourselves.
std::optional<arj::huffman_lz_form> own_form(const char* method) {
    if (std::strcmp(method, "-lh4-") == 0) return arj::lh4_form;
    if (std::strcmp(method, "-lh5-") == 0) return arj::lh5_form;
    if (std::strcmp(method, "-lh6-") == 0) return arj::lh6_form;
    if (std::strcmp(method, "-lh7-") == 0) return arj::lh7_form;
    return std::nullopt;
}

// The 8 KB methods of our own decoders, which liblhasa does not read.
using early_decoder = decoding::decode_result (*)(decoding::byte_source&,
                                                  decoding::bounded_output&);
early_decoder early_method(const char* method) {
    if (std::strcmp(method, "-lh2-") == 0) return lzh::decode_lh2;
    if (std::strcmp(method, "-lh3-") == 0) return lzh::decode_lh3;
    return nullptr;
}

bool stored(const char* method) {
    return std::strcmp(method, "-lh0-") == 0 || std::strcmp(method, "-lz4-") == 0;
}

// Decodes the member through liblhasa into out; false when its decoder cannot be made.
bool decode_with_liblhasa(LHADecoderType* type, decoding::byte_source& source,
                          decoding::bounded_output& out) {
    compressed_data data{&source, {}};
    LHADecoder* decoder = lha_decoder_new(type, decoder_read, &data, out.declared_size());
    if (!decoder) return false;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const std::size_t got = lha_decoder_read(decoder, buffer, sizeof buffer);
        if (got == 0 || !out.put({buffer, got})) break;
    }
    lha_decoder_free(decoder);
    return true;
}

constexpr std::size_t level_at = 20;

// How many bytes the header starting with `head` (its first 22 bytes or fewer) declares, as far
// as those bytes tell: 22 when they do not.
std::uint64_t declared_header_length(std::span<const std::uint8_t> head) {
    if (head.size() <= level_at) return 22;
    switch (head[level_at]) {
        case 0:
        case 1:
            return head[0] + 2u;
        case 2:
            return decoding::le_cursor(head).u16_at(0);
        default:
            return 22;
    }
}

// A member header of level 0-2 at the start of `head`:
//   level 0, 1:  size:1 sum:1 method:5 ... level:1 at 20      sum = the byte sum of the size
//                                                             bytes after the sum's own
//   level 2:     size:2 method:5 ... level:1 at 20            size counts the whole header
//   method:      "-lh" x "-", "-lz" x "-" or "-pm" x "-"
bool member_header_at(std::span<const std::uint8_t> head) {
    if (head.size() < 24 || head[2] != '-' || head[6] != '-') return false;
    const std::string_view kind(reinterpret_cast<const char*>(head.data()) + 3, 2);
    if (kind != "lh" && kind != "lz" && kind != "pm") return false;
    const std::uint8_t level = head[level_at];
    if (level > 2) return false;
    if (level == 2) return declared_header_length(head) >= 26;
    const std::size_t size = head[0];
    if (size < 20 || head.size() < size + 2) return false;
    std::uint8_t sum = 0;
    for (std::size_t at = 2; at < size + 2; ++at) sum = static_cast<std::uint8_t>(sum + head[at]);
    return sum == head[1];
}

// What the header stores. Levels 0 and 1 keep a DOS date and time and the DOS attributes at
// 15 and 19; level 2 keeps Unix seconds there.
member_header described(const LHAFileHeader& header, const std::string& name) {
    member_header info;
    info.name = name;
    info.folder = std::strcmp(header.compress_method, LHA_COMPRESS_TYPE_DIR) == 0;
    info.size = header.length;
    info.packed_size = header.compressed_length;
    info.method = header.compress_method;
    info.crc = header.crc;
    const std::uint8_t* raw = header.raw_data;
    if (raw != nullptr && header.raw_data_len > level_at && header.header_level < 2 &&
        raw[level_at] == header.header_level) {
        info.dos_date_time = decoding::le_cursor(std::span(raw, header.raw_data_len)).u32_at(15);
        info.attributes = raw[19];
    }
    return info;
}

// Judges where liblhasa stopped: `next` is where the header after the last member would start.
void check_walk_end(const decoding::archive_input& archive, std::uint64_t next,
                    extraction_report& report) {
    const std::uint64_t size = archive.size();
    if (next > size) return;  // the last member's data is cut short: it failed on its own
    if (next == size) {
        report.note("The archive ends without its end-of-archive byte");
        return;
    }
    std::uint8_t head[22];
    const auto got = archive.read_at(
        next, std::span(head, static_cast<std::size_t>(std::min<std::uint64_t>(22, size - next))));
    if (!got || *got == 0) {
        report.archive_failed("the archive cannot be read at offset " + std::to_string(next));
        return;
    }
    if (head[0] == 0) {
        decoding::check_archive_end(archive, next + 1, report);
        return;
    }
    const auto length = declared_header_length({head, *got});
    if (*got < 22 || size - next < length)
        report.archive_damaged("the archive ends inside a member header at offset " +
                               std::to_string(next));
    else
        report.archive_damaged("bad member header at offset " + std::to_string(next));
}

// Judges the bytes liblhasa stepped over before the first header, at 0 to `first`.
void check_walk_start(const decoding::archive_input& archive, std::uint64_t first,
                      extraction_report& report) {
    if (first == 0) return;
    std::uint8_t mark[2] = {0, 0};
    const bool program = archive.read_at(0, mark).value_or(0) == 2 &&
                         ((mark[0] == 'M' && mark[1] == 'Z') || mark[0] == 0xE9 || mark[0] == 0xEB);
    if (program)
        report.note("A program of " + std::to_string(first) +
                    " bytes before the first member (a self-extracting archive)");
    else
        report.archive_damaged(std::to_string(first) +
                               " bytes before the first member header are not an LZH header");
}

}  // namespace

void extract_lzh(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto file = decoding::open_archive(request.source, report);
    if (!file) return;
    file_stream stream{file.get()};
    LHAInputStream* input = lha_input_stream_new(&file_stream_type, &stream);
    LHAReader* reader = input ? lha_reader_new(input) : nullptr;
    if (!reader) {
        if (input) lha_input_stream_free(input);
        report.archive_failed("cannot read " + request.source.string());
        return;
    }
    lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
    int members = 0;
    int level = 0;                  // the highest header level so far
    std::uint64_t next_header = 0;  // where the header after the last one read must start
    while (LHAFileHeader* header = lha_reader_next_file(reader)) {
        // The reader has just read the header: the member's data starts here.
        const std::uint64_t start = stream.position;
        if (members == 0)
            check_walk_start(*file, start - std::min<std::uint64_t>(start, header->raw_data_len),
                             report);
        next_header = start + header->compressed_length;
        ++members;
        std::string name = header->path ? header->path : "";
        if (header->filename) name += header->filename;
        if (members == 1 || header->header_level > level) {
            level = header->header_level;
            output.describe_format("level " + std::to_string(level));
        }
        output.describe_member(described(*header, name));
        if (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) {
            if (header->symlink_target)
                report.member_failed(name, "symbolic link not created");
            else
                output.make_directory(name);
            continue;
        }
        const auto form = own_form(header->compress_method);
        const early_decoder early = early_method(header->compress_method);
        LHADecoderType* type = lha_decoder_for_name(header->compress_method);
        if (!form && !early && !stored(header->compress_method) && !type) {
            report.member_failed(name,
                                 std::string("method not supported: ") + header->compress_method);
            continue;
        }
        if (header->compressed_length > file->size() - start) {
            report.member_damaged(name, "damaged: data ends early");
            continue;
        }
        if (!output.open_member(name, header->length)) continue;
        if (header->timestamp != 0) output.set_member_time(header->timestamp);
        decoding::byte_source data(*file, start, header->compressed_length);
        decoding::bounded_output out(output, header->length,
                                     form    ? form->history
                                     : early ? lzh::early_method_history
                                             : 0,
                                     decoding::checksum::crc16);
        std::string problem;
        if (form || early) {
            const auto result = form ? arj::decode_huffman_lz(data, out, *form) : early(data, out);
            if (!result.ok() && !result.is(decoding::problem_kind::refused))
                problem = "damaged: " + result.message();
        } else if (stored(header->compress_method)) {
            for (auto piece = data.next(); !piece.empty(); piece = data.next())
                if (!out.put(piece)) break;
        } else if (!decode_with_liblhasa(type, data, out)) {
            problem = "cannot decode";
        }
        out.finish();
        if (out.refused()) {
            problem.clear();  // the output has said why
        } else if (problem.empty() && out.produced() != header->length) {
            problem = "damaged: data ends early";
        } else if (problem.empty() && out.checksum_value() != header->crc) {
            problem = "CRC error";
        }
        output.close_member(problem.empty() && !out.refused());
        if (!problem.empty()) report.member_damaged(name, problem);
    }
    if (members == 0)
        report.archive_failed("not an LZH archive: " + request.source.filename().string());
    else
        check_walk_end(*file, next_header, report);
    lha_reader_free(reader);
    lha_input_stream_free(input);
}

}  // namespace archive::lzh

namespace archive::lzh {

detection detect_lzh(std::span<const std::uint8_t> head, std::uint64_t) {
    return member_header_at(head) ? detection::archive : detection::none;
}

// A header somewhere in the first 64 KiB, as behind LHA's self-extractors (which are not all
// .EXE programs).
detection detect_lzh_behind_program(std::span<const std::uint8_t> head, std::uint64_t) {
    const std::size_t end = std::min<std::size_t>(head.size(), 64 * 1024);
    for (std::size_t at = 2; at + 7 <= end; ++at) {
        if (head[at] == '-' && head[at + 4] == '-' && member_header_at(head.subspan(at - 2)))
            return detection::archive;
    }
    return detection::none;
}

}  // namespace archive::lzh
