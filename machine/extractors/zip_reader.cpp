// The ZIP reader ("3"): libarchive decodes stored, deflate, bzip2, lzma, ppmd and xz members;
// the members it lacks (shrink, reduce, implode, deflate64) are found through our own reading
// of the central directory and decoded by the zip_legacy decoders.
#include <archive.h>
#include <archive_entry.h>

#include <unordered_map>

#include "machine/extractors/cp437.h"
#include "machine/extractors/crc.h"
#include "machine/extractors/extraction.h"
#include "machine/extractors/libarchive_entries.h"
#include "machine/extractors/mapped_file.h"
#include "machine/extractors/zip_directory.h"
#include "machine/extractors/zip_legacy/zip_legacy.h"

namespace extractors {
namespace {

constexpr std::uint64_t legacy_size_limit = 1ull << 30;

bool legacy_method(int method) {
    return (method >= 1 && method <= 6) || method == 9;
}

std::string utf8_name_of(const zip_directory_entry& entry) {
    return entry.utf8_name() ? entry.name : utf8_from_cp437(entry.name);
}

void extract_legacy_member(std::span<const std::uint8_t> archive, const zip_directory_entry& entry,
                           const std::string& name, member_output& output,
                           extraction_report& report) {
    if (entry.encrypted()) {
        report.member_failed(name, "encrypted: not extracted");
        return;
    }
    if (!zip_legacy_method_supported(entry.method)) {
        report.member_failed(name, "method not supported: " + zip_method_name(entry.method));
        return;
    }
    const auto data = zip_data_offset(archive, entry);
    if (!data) {
        report.member_failed(name, "damaged: member data out of range");
        return;
    }
    if (entry.original_size > legacy_size_limit) {
        report.member_failed(name, "larger than the output limit: not extracted");
        return;
    }
    std::vector<std::uint8_t> decoded;
    const zip_legacy_result result =
        decode_zip_legacy(entry.method, entry.flags, archive.subspan(*data, entry.compressed_size),
                          entry.original_size, decoded);
    if (!result.ok) {
        report.member_failed(name, result.problem.empty() ? "damaged member" : result.problem);
        return;
    }
    if (decoded.size() != entry.original_size) {
        report.member_failed(name, "damaged: wrong length after decoding");
        return;
    }
    if (crc32_update(0, decoded) != entry.crc) {
        report.member_failed(name, "CRC error");
        return;
    }
    if (!output.open_member(name, entry.original_size)) return;
    output.set_member_time(unix_time_of_dos(entry.dos_date, entry.dos_time));
    output.close_member(output.write_member(decoded));
}

}  // namespace

void extract_zip(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto file = map_archive(request.source, report);
    if (!file) return;
    const auto archive_bytes = file->bytes();
    const auto directory = read_zip_directory(archive_bytes);
    std::unordered_multimap<std::string, std::size_t> legacy;
    if (directory) {
        for (std::size_t i = 0; i < directory->size(); ++i) {
            if (legacy_method((*directory)[i].method))
                legacy.emplace(utf8_name_of((*directory)[i]), i);
        }
    }
    utf8_names_locale locale;
    archive* reader = archive_read_new();
    // With a central directory the members are read through it; a ZIP cut short is read
    // from its local headers.
    if (directory)
        archive_read_support_format_zip_seekable(reader);
    else
        archive_read_support_format_zip_streamable(reader);
    archive_read_support_filter_none(reader);
    archive_read_set_options(reader, "hdrcharset=CP437");
    if (archive_read_open_memory(reader, archive_bytes.data(), archive_bytes.size()) !=
        ARCHIVE_OK) {
        report.archive_failed("not a ZIP archive: " + libarchive_problem(reader));
        archive_read_free(reader);
        return;
    }
    extract_libarchive_entries(
        reader, output, report, [&](archive_entry*, const std::string& name) {
            const auto found = legacy.find(name);
            if (found == legacy.end()) return false;
            extract_legacy_member(archive_bytes, (*directory)[found->second], name, output, report);
            legacy.erase(found);
            return true;
        });
    archive_read_free(reader);
    // Members libarchive did not list under the same name are still extracted.
    for (const auto& [name, index] : legacy)
        extract_legacy_member(archive_bytes, (*directory)[index], name, output, report);
}

}  // namespace extractors
