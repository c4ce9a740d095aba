// The RAR reader ("6"): archives of RAR 1.3-4.x are read by our own reader (rar/); RAR 5 goes
// to libarchive, with volume sets opened as one stream of files.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>

#include "archive/archive_formats.h"
#include "archive/cp437.h"
#include "archive/extraction.h"
#include "archive/libarchive_entries.h"
#include "archive/rar/rar13_blocks.h"
#include "archive/rar/rar5_checks.h"
#include "archive/rar/rar_archive.h"
#include "archive/rar/rar_blocks.h"

namespace archive::rar {

using namespace libarchive_api;
namespace {

bool volume_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Volume sets: NAME.part1.rar, NAME.part2.rar, ... (any number of digits), or the older
// NAME.rar, NAME.r00, NAME.r01, ...
std::vector<std::filesystem::path> volume_names(const std::filesystem::path& first) {
    std::vector<std::filesystem::path> volumes{first};
    const std::string file = first.filename().string();
    const std::filesystem::path folder = first.parent_path();
    static const std::regex part(R"((.*)\.part([0-9]+)\.(rar)$)", std::regex::icase);
    std::smatch match;
    if (std::regex_match(file, match, part)) {
        const std::size_t width = match[2].length();
        for (unsigned number = std::stoul(match[2]) + 1; number < 10000; ++number) {
            std::string digits = std::to_string(number);
            if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
            const auto next = folder / (match[1].str() + ".part" + digits + "." + match[3].str());
            if (!volume_exists(next)) break;
            volumes.push_back(next);
        }
        return volumes;
    }
    if (file.size() > 4 && (file.ends_with(".rar") || file.ends_with(".RAR"))) {
        const std::string stem = file.substr(0, file.size() - 4);
        const char r = file[file.size() - 3];
        for (int number = 0; number < 1000; ++number) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, ".%c%02d", r, number);
            const auto next = folder / (stem + suffix);
            if (!volume_exists(next)) break;
            volumes.push_back(next);
        }
    }
    return volumes;
}

// When a volume of the set is missing, the member cut short by it says so, and libarchive's
// stop at the end of the last volume there is is not reported once more.
class missing_volume_report final : public extraction_report {
  public:
    missing_volume_report(extraction_report& report, const rar5_checks& checks)
        : report_(report), checks_(checks) {}
    void member_extracted(std::string_view name) override { report_.member_extracted(name); }
    void member_extracted_as(std::string_view name, std::string_view written,
                             std::string_view why) override {
        report_.member_extracted_as(name, written, why);
    }
    void member_failed(std::string_view name, std::string_view problem) override {
        if (cut_by_the_missing_volume(name))
            report_.member_damaged(name, cut_short());
        else
            report_.member_failed(name, problem);
    }
    void member_damaged(std::string_view name, std::string_view problem) override {
        report_.member_damaged(name, cut_by_the_missing_volume(name) ? cut_short() : problem);
    }
    void archive_failed(std::string_view problem) override {
        if (!checks_.missing_volume().empty() && problem == stopped_reading_problem) return;
        report_.archive_failed(problem);
    }
    void archive_damaged(std::string_view problem) override {
        if (!checks_.missing_volume().empty() && problem == stopped_reading_problem) return;
        report_.archive_damaged(problem);
    }
    void note(std::string_view text) override { report_.note(text); }
    void member_progress(std::string_view name, std::uint64_t written,
                         std::uint64_t size) override {
        report_.member_progress(name, written, size);
    }

  private:
    bool cut_by_the_missing_volume(std::string_view name) const {
        return !checks_.missing_volume().empty() && name == checks_.cut_member();
    }
    std::string cut_short() const {
        return "is cut short: its next volume " + checks_.missing_volume() + " is missing";
    }

    extraction_report& report_;
    const rar5_checks& checks_;
};

// What our reading of a RAR 5 file header stores, for the output: libarchive hands out the
// name and the size alone. The method as RAR's own listing names it (m0 stored ... m5 best),
// the time as a DOS date and time, the attributes of a file made on Windows.
void describe_rar5_file(const rar5_file& file, member_header& described, std::string& method) {
    described.stored_name = file.name;
    described.stored_name_known = true;
    if (file.size) described.size = *file.size;
    described.packed_size = file.packed_size;
    method = "m" + std::to_string(file.compression >> 7 & 7);
    described.method = method;
    described.crc = file.crc;
    if (file.mtime) described.dos_date_time = dos_date_time_of_unix(*file.mtime);
    if (file.host == 0) described.attributes = static_cast<std::uint8_t>(file.attributes);
}

// RAR 1.5-4.x: a later volume when the first file block continues a member of the volume
// before. The blocks before it (the main header, a comment, ...) are stepped over by their
// sizes, whatever their CRCs.
detection rar_blocks_at(std::span<const std::uint8_t> file, std::size_t marker) {
    // A block's fixed part behind the marker is enough: a damaged or missing main header is the
    // reader's to report.
    if (file.size() < marker + 14 || file[marker + 9] < rar::marker_block ||
        file[marker + 9] > rar::end_block)
        return detection::none;
    std::uint64_t at = marker + rar::block_start_size;
    for (int block = 0; block < 4 && at + rar::block_start_size <= file.size(); ++block) {
        const auto parsed = rar::parse_block(file.subspan(static_cast<std::size_t>(at)));
        if (parsed.start.header_size < rar::block_start_size) break;
        if (parsed.start.type == rar::file_block)
            return (parsed.start.flags & rar::file_split_before) != 0 ? detection::later_volume
                                                                      : detection::archive;
        at += parsed.start.header_size + parsed.start.data_size;
    }
    return detection::archive;
}

detection rar_at(std::span<const std::uint8_t> file, std::size_t marker) {
    if (!rar::starts_with_rar5_marker(file.subspan(marker))) return rar_blocks_at(file, marker);
    const auto flags = rar5_archive_flags(file.subspan(marker + sizeof rar::rar5_marker_bytes));
    if (!flags) return detection::none;
    return (*flags & 0x02) != 0 ? detection::later_volume : detection::archive;
}

}  // namespace

void extract_rar(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    {
        rar::host_volume_set volumes(request.source);
        if (rar::extract_rar_archive(volumes, output, report) == rar::reader_outcome::read) return;
    }
    const auto volumes = volume_names(request.source);
    std::vector<std::string> names;
    for (const auto& volume : volumes) names.push_back(volume.string());
    std::vector<const char*> pointers;
    for (const auto& name : names) pointers.push_back(name.c_str());
    pointers.push_back(nullptr);
    if (volumes.size() > 1)
        report.note("Volume set of " + std::to_string(volumes.size()) + " volumes");

    utf8_names_locale locale;
    la_archive* reader = archive_read_new();
    archive_read_support_format_rar5(reader);
    archive_read_set_options(reader, "hdrcharset=CP437");
    if (archive_read_open_filenames(reader, pointers.data(), 64 * 1024) != ARCHIVE_OK) {
        report.archive_failed("not a RAR archive: " + libarchive_problem(reader));
        archive_read_free(reader);
        return;
    }
    // RAR 5: every member is checked against the CRC-32 or BLAKE2sp of our own reading of
    // its header, whatever libarchive checks (it skips stored members).
    rar5_checks checks = rar5_checks::read(volumes);
    entry_check_source check_for;
    entry_header_source header_for;
    std::string method;
    if (checks.is_rar5()) {
        output.describe_format("5");
        // RAR 5 keeps its comment in UTF-8; the output takes code page 437.
        if (checks.comment()) output.describe_archive(cp437_from_utf8(*checks.comment()));
        check_for = [&](archive_entry*, const std::string& name) { return checks.check_for(name); };
        header_for = [&](archive_entry*, member_header& described) {
            if (const rar5_file* file = checks.next_named(std::string(described.name)))
                describe_rar5_file(*file, described, method);
        };
    }
    missing_volume_report reader_report(report, checks);
    extract_libarchive_entries(reader, output, reader_report, {}, check_for, header_for);
    archive_read_free(reader);
    if (!checks.missing_volume().empty())
        report.archive_damaged("volume " + checks.missing_volume() + " is missing");
    else if (checks.is_rar5() && !checks.ending_problem().empty())
        // libarchive takes headers that stop early for the archive's end.
        report.archive_damaged(checks.ending_problem());
}

}  // namespace archive::rar

namespace archive::rar {

detection detect_rar(std::span<const std::uint8_t> head, std::uint64_t) {
    const bool marker = head.size() >= 6 &&
                        std::equal(head.begin(), head.begin() + 6, std::begin(rar::marker_bytes));
    return marker ? rar_at(head, 0) : detection::none;
}

// RAR 1.3 and 1.4: the marker and a main header of at least its seven bytes; a later volume
// when the first file header continues a member of the volume before.
detection detect_rar13(std::span<const std::uint8_t> head, std::uint64_t) {
    const auto marker = rar::find_rar13_marker(head);
    if (!marker || *marker != 0 || head.size() < rar::rar13_main_size) return detection::none;
    const auto main = rar::parse_rar13_main(head);
    if (main.header_size < rar::rar13_main_size) return detection::none;
    if (head.size() < main.header_size + rar::rar13_file_fixed_size) return detection::archive;
    return (head[main.header_size + 17] & rar::rar13_split_before) != 0 ? detection::later_volume
                                                                        : detection::archive;
}

detection detect_rar13_behind_program(std::span<const std::uint8_t> head, std::uint64_t) {
    const auto marker = rar::find_rar13_marker(head);
    if (!marker || *marker == 0 || rar::find_marker(head)) return detection::none;
    return rar::parse_rar13_main(head.subspan(*marker)).problem.empty() ? detection::archive
                                                                        : detection::none;
}

detection detect_rar_behind_program(std::span<const std::uint8_t> head, std::uint64_t) {
    if (head.size() < 2 || head[0] != 'M' || head[1] != 'Z') return detection::none;
    const auto marker = rar::find_marker(head);
    return marker ? rar_at(head, *marker) : detection::none;
}

}  // namespace archive::rar
