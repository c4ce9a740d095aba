// The RAR reader ("6"): libarchive decodes RAR 2.9-4.x and RAR5, with volume sets opened as
// one stream of files. RAR 1.5 and 2.0 (no documented algorithm) are reported as unsupported.
#include <archive.h>
#include <archive_entry.h>

#include <cctype>
#include <cstdio>
#include <regex>

#include "machine/extractors/extraction.h"
#include "machine/extractors/libarchive_entries.h"
#include "machine/extractors/mapped_file.h"
#include "machine/extractors/rar5_checks.h"

namespace extractors {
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

// The oldest unpacking version among the compressed files of a RAR 1.5-4.x archive (stored
// files need no decoder); 0 when there is none or the archive is another kind.
// Block grammar: crc:2 type:1 flags:2 size:2 [add-size:4 when flags & 0x8000]; the archive
// starts "Rar!" 1A 07 00 (itself a block of type 0x72); a file block (type 0x74) holds
// packed:4 unpacked:4 host:1 crc:4 time:4 unpack-version:1 method:1 (0x30 stored) ...
// and its packed data follows the block (packed counts as add-size).
int oldest_rar4_unpack_version(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t signature[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    if (bytes.size() < 7 || !std::equal(std::begin(signature), std::end(signature), bytes.begin()))
        return 0;
    int oldest = 0;
    std::uint64_t at = 7;
    while (at + 7 <= bytes.size()) {
        const int type = bytes[at + 2];
        const unsigned flags = bytes[at + 3] | (bytes[at + 4] << 8);
        std::uint64_t size = bytes[at + 5] | (bytes[at + 6] << 8);
        if (type == 0x74 && at + 26 <= bytes.size()) {
            const int version = bytes[at + 24];
            if (bytes[at + 25] != 0x30 && (oldest == 0 || version < oldest)) oldest = version;
        }
        if ((flags & 0x8000) || type == 0x74) {
            if (at + 11 > bytes.size()) break;
            size += bytes[at + 7] | (bytes[at + 8] << 8) | (bytes[at + 9] << 16) |
                    (std::uint64_t{bytes[at + 10]} << 24);
        }
        if (size < 7) break;
        at += size;
    }
    return oldest;
}

}  // namespace

void extract_rar(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    {
        const auto file = map_archive(request.source, report);
        if (!file) return;
        const int version = oldest_rar4_unpack_version(file->bytes());
        if (version > 0 && version < 29) {
            report.archive_failed(std::string("RAR ") + (version < 20 ? "1.5" : "2.0") +
                                  " compression is not supported (unsupported version)");
            return;
        }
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
    archive* reader = archive_read_new();
    archive_read_support_format_rar(reader);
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
    if (checks.is_rar5())
        check_for = [&](archive_entry*, const std::string& name) { return checks.check_for(name); };
    extract_libarchive_entries(reader, output, report, {}, check_for);
    archive_read_free(reader);
    if (!checks.missing_volume().empty())
        report.archive_failed("volume " + checks.missing_volume() + " is missing");
}

}  // namespace extractors
