// The RAR reader ("6"): archives of RAR 1.3-4.x and of RAR 5 are read by our own readers
// (rar_archive.*, rar5_archive.*); here they are told apart and the volumes found.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>

#include "archive/archive_formats.h"
#include "archive/extraction.h"
#include "archive/rar/rar13_blocks.h"
#include "archive/rar/rar5_archive.h"
#include "archive/rar/rar5_checks.h"
#include "archive/rar/rar_archive.h"
#include "archive/rar/rar_blocks.h"

namespace archive::rar {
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
    // RAR 5: our own reader, over the volumes of the set that are there.
    const auto volumes = volume_names(request.source);
    std::vector<std::unique_ptr<decoding::file_input>> opened;
    std::vector<const decoding::archive_input*> inputs;
    for (const auto& volume : volumes) {
        auto input = decoding::file_input::open(volume);
        if (!input.ok()) {
            report.archive_failed(input.message());
            return;
        }
        opened.push_back(std::move(input).value());
        inputs.push_back(opened.back().get());
    }
    rar::extract_rar5_archive(inputs, volumes, output, report);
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
