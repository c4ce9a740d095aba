// The SZDD and KWAJ readers: the header, then the one member decoded into the member_output.
// Neither format stores a CRC: a member is good when its data decodes and gives the size the
// header declares (KWAJ without a stored size: when its data decodes to its end). The member
// gets the compressed file's own modification time, as EXPAND.EXE gives it.
#include "archive/ms_compress/ms_compress_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/ms_compress/kwaj_lzh.h"
#include "archive/ms_compress/lzss.h"
#include "archive/ms_compress/ms_compress_headers.h"
#include "archive/ms_compress/mszip.h"

namespace archive::ms_compress {
namespace {

namespace decoding = archive::decoding;
using archive::extraction_report;
using archive::member_output;

std::vector<std::uint8_t> head_of(const decoding::archive_input& file, std::size_t most) {
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(most, file.size())));
    head.resize(file.read_at(0, head).value_or(0));
    return head;
}

std::string base_name(const std::string& file_name) {
    const auto slash = file_name.find_last_of("/\\");
    return slash == std::string::npos ? file_name : file_name.substr(slash + 1);
}

bool has_lower_case(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool has_upper_case(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

struct member_facts {
    std::string name;
    std::uint64_t size = archive::unknown_size;
    std::uint64_t data_at = 0;
    std::string method;
    std::string comment;
};

using decoder = decoding::decode_result (*)(decoding::byte_source&, decoding::bounded_output&);

void extract_member(const decoding::archive_input& file, const member_facts& facts,
                    std::size_t history, decoder decode, member_output& output,
                    extraction_report& report, std::int64_t time) {
    archive::member_header described;
    described.name = facts.name;
    described.size = facts.size;
    described.packed_size = file.size() - facts.data_at;
    described.method = facts.method;
    described.comment = facts.comment;
    output.describe_member(described);
    if (!output.open_member(facts.name, facts.size)) return;
    if (time >= 0) output.set_member_time(time);
    decoding::byte_source data(file, facts.data_at, file.size() - facts.data_at);
    decoding::bounded_output out(output, facts.size, history);
    const decoding::decode_result result = decode(data, out);
    const bool refused = result.is(decoding::problem_kind::refused) || out.refused();
    std::string problem;
    if (refused) {
    } else if (data.read_failed()) {
        problem = "damaged: the file cannot be read";
    } else if (!result.ok()) {
        problem = "damaged: " + result.message();
    } else if (facts.size != archive::unknown_size && !out.reached()) {
        problem = "damaged: shorter than its header declares";
    }
    output.close_member(problem.empty() && !refused);
    if (!problem.empty()) report.member_damaged(facts.name, problem);
}

decoding::decode_result qbasic_lzss(decoding::byte_source& in, decoding::bounded_output& out) {
    return decode_lzss(in, out, qbasic_start);
}

decoding::decode_result szdd_lzss(decoding::byte_source& in, decoding::bounded_output& out) {
    return decode_lzss(in, out, szdd_start);
}

decoding::decode_result copy(decoding::byte_source& in, decoding::bounded_output& out,
                             std::uint8_t mask) {
    std::vector<std::uint8_t> flipped;
    for (auto piece = in.next(); !piece.empty() && !out.reached(); piece = in.next()) {
        if (mask != 0) {
            flipped.assign(piece.begin(), piece.end());
            for (auto& byte : flipped) byte ^= mask;
            piece = flipped;
        }
        if (!out.put(piece.first(std::min<std::uint64_t>(piece.size(), out.room()))))
            return out.refused() ? decoding::refused() : out.finish();
    }
    return out.finish();
}

decoding::decode_result stored(decoding::byte_source& in, decoding::bounded_output& out) {
    return copy(in, out, 0);
}

decoding::decode_result xored(decoding::byte_source& in, decoding::bounded_output& out) {
    return copy(in, out, 0xFF);
}

// The file's modification time, or -1.
std::int64_t time_of(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_mtime) : -1;
}

void read_szdd_at(const decoding::archive_input& file, const std::string& file_name,
                  member_output& output, extraction_report& report, std::int64_t time) {
    const auto head = head_of(file, 14);
    const auto header = parse_szdd_header(head);
    if (!header.ok()) {
        if (header.is(decoding::problem_kind::cut_short))
            report.archive_damaged(header.message());
        else
            report.archive_failed(header.message());
        return;
    }
    const std::string file_base = base_name(file_name);
    member_facts facts;
    facts.name = restored_name(file_base, header->missing_letter);
    facts.size = header->size;
    facts.data_at = header->data_at;
    facts.method = "LZSS";
    if (header->missing_letter != '\0' && facts.name != file_base)
        report.note(file_base + ": the last letter of its name, " +
                    std::string(1, facts.name.back()) + ", taken from its header: " + facts.name);
    extract_member(file, facts, lzss_window, header->qbasic ? qbasic_lzss : szdd_lzss, output,
                   report, time);
}

void read_kwaj_at(const decoding::archive_input& file, const std::string& file_name,
                  member_output& output, extraction_report& report, std::int64_t time) {
    const auto head = head_of(file, 14 + 4 + 2 + 2 + 65535 + 9 + 4 + 2 + 65535);
    const auto parsed = parse_kwaj_header(head);
    if (!parsed.ok()) {
        if (parsed.is(decoding::problem_kind::cut_short) ||
            parsed.is(decoding::problem_kind::damaged))
            report.archive_damaged(parsed.message());
        else
            report.archive_failed(parsed.message());
        return;
    }
    const kwaj_header& header = *parsed;
    if (header.data_at > file.size()) {
        report.archive_damaged("the KWAJ header puts its data past the end of the file");
        return;
    }
    const std::string file_base = base_name(file_name);
    member_facts facts;
    if (header.name || header.extension) {
        std::string stem = header.name ? *header.name : file_base.substr(0, file_base.rfind('.'));
        facts.name = header.extension ? stem + "." + *header.extension : stem;
    } else {
        facts.name = restored_name(file_base, '\0');
    }
    if (facts.name.empty()) facts.name = "KWAJ";
    if (header.size) facts.size = *header.size;
    facts.data_at = header.data_at;
    facts.method = kwaj_method_name(header.method);
    facts.comment = header.extra_text;
    decoder decode = nullptr;
    std::size_t history = 0;
    switch (header.method) {
        case 0:
            decode = stored;
            break;
        case 1:
            decode = xored;
            break;
        case 2:
            decode = qbasic_lzss, history = lzss_window;
            break;
        case 3:
            decode = decode_kwaj_lzh, history = kwaj_lzh_window;
            break;
        case 4:
            decode = decode_mszip;
            break;
        default:
            report.member_failed(facts.name, "unsupported method: " + facts.method);
            return;
    }
    extract_member(file, facts, history, decode, output, report, time);
}

}  // namespace

std::string restored_name(const std::string& file_name, char missing_letter) {
    std::string name = file_name;
    if (name.empty()) return name;
    const char last = name.back();
    if (missing_letter != '\0' && (last == '_' || last == '$')) {
        char letter = missing_letter;
        if (has_lower_case(name) && !has_upper_case(name))
            letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        name.back() = letter;
        return name;
    }
    const auto dot = name.rfind('.');
    if (missing_letter == '\0' && last == '_' && dot != std::string::npos && name.size() - dot == 5)
        name.pop_back();
    return name;
}

void read_szdd(const decoding::archive_input& file, const std::string& file_name,
               member_output& output, extraction_report& report) {
    read_szdd_at(file, file_name, output, report, -1);
}

void read_kwaj(const decoding::archive_input& file, const std::string& file_name,
               member_output& output, extraction_report& report) {
    read_kwaj_at(file, file_name, output, report, -1);
}

void extract_szdd(const archive::extraction_request& request, member_output& output,
                  extraction_report& report) {
    const auto file = decoding::open_archive(request.source, report);
    if (file)
        read_szdd_at(*file, request.source.filename().string(), output, report,
                     time_of(request.source));
}

void extract_kwaj(const archive::extraction_request& request, member_output& output,
                  extraction_report& report) {
    const auto file = decoding::open_archive(request.source, report);
    if (file)
        read_kwaj_at(*file, request.source.filename().string(), output, report,
                     time_of(request.source));
}

archive::detection detect_szdd(std::span<const std::uint8_t> head, std::uint64_t) {
    return parse_szdd_header(head).ok() ? archive::detection::archive : archive::detection::none;
}

archive::detection detect_kwaj(std::span<const std::uint8_t> head, std::uint64_t) {
    // Fourteen bytes hold no optional field: only a missing signature is damage there.
    if (head.size() < 14) return archive::detection::none;
    const auto parsed = parse_kwaj_header(head.first(14));
    return !parsed.is(archive::decoding::problem_kind::damaged) ? archive::detection::archive
                                                                : archive::detection::none;
}

}  // namespace archive::ms_compress
