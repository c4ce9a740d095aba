// One pass over a libarchive reader. libarchive checks most stored CRCs itself (a mismatch is
// an error of archive_read_data_block) but not all of them, so the readers add checks of their
// own; everything else that could harm the host is refused here or in the member_output.
#include "archive/libarchive_entries.h"

#include <locale.h>

#include <vector>

namespace archive {

using namespace libarchive_api;

utf8_names_locale::utf8_names_locale() {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8) {
        own_ = utf8;
        previous_ = uselocale(utf8);
    }
}

utf8_names_locale::~utf8_names_locale() {
    if (own_) {
        uselocale(static_cast<locale_t>(previous_));
        freelocale(static_cast<locale_t>(own_));
    }
}

std::string libarchive_problem(la_archive* reader) {
    const char* text = archive_error_string(reader);
    const std::string problem = text ? text : "damaged data";
    if (problem.find("solid archive support unavailable") != std::string::npos)
        return "solid RAR entries of this version are not supported (unsupported version)";
    return problem;
}

namespace {

// A member's problem as libarchive or a check says it: what it does not read (a method, a
// version, a library it lacks, a passphrase) is refused, anything else is damage.
void member_problem(extraction_report& report, const std::string& name,
                    const std::string& problem) {
    for (const char* refusal :
         {"not supported", "nsupported", "not checked", "cannot be loaded", "assphrase"}) {
        if (problem.find(refusal) != std::string::npos) return report.member_failed(name, problem);
    }
    report.member_damaged(name, problem);
}

}  // namespace

entry_outcome extract_libarchive_entry(la_archive* reader, archive_entry* entry,
                                       const std::string& name, member_output& output,
                                       extraction_report& report, member_check* check) {
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry)) {
        report.member_failed(name, "hard link not created");
        return entry_outcome::done;
    }
    if (type == AE_IFLNK) {
        report.member_failed(name, "symbolic link not created");
        return entry_outcome::done;
    }
    if (type == AE_IFDIR) {
        output.make_directory(name);
        return entry_outcome::done;
    }
    if (type != AE_IFREG && type != 0) {
        report.member_failed(name, "special file not created");
        return entry_outcome::done;
    }
    if (archive_entry_is_encrypted(entry)) {
        report.member_failed(name, "encrypted: not extracted");
        return entry_outcome::done;
    }
    const std::uint64_t size = archive_entry_size_is_set(entry)
                                   ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                   : unknown_size;
    if (!output.open_member(name, size)) return entry_outcome::done;
    if (archive_entry_mtime_is_set(entry)) output.set_member_time(archive_entry_mtime(entry));
    std::vector<std::uint8_t> zeros;
    std::uint64_t position = 0;
    bool good = true;
    bool fatal = false;
    auto write = [&](std::span<const std::uint8_t> bytes) {
        if (check) check->update(bytes);
        return output.write_member(bytes);
    };
    for (;;) {
        const void* block = nullptr;
        std::size_t length = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(reader, &block, &length, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read != ARCHIVE_OK) {
            member_problem(report, name, libarchive_problem(reader));
            good = false;
            fatal = read == ARCHIVE_FATAL;
            break;
        }
        // Sparse entries leave holes: they are zeros.
        if (offset > 0 && static_cast<std::uint64_t>(offset) > position) {
            zeros.assign(
                static_cast<std::size_t>(std::min<std::uint64_t>(offset - position, 1u << 20)), 0);
            while (good && position < static_cast<std::uint64_t>(offset)) {
                const auto piece = std::min<std::uint64_t>(zeros.size(), offset - position);
                good = write({zeros.data(), static_cast<std::size_t>(piece)});
                position += piece;
            }
        }
        if (!good || !write({static_cast<const std::uint8_t*>(block), length})) {
            good = false;
            break;
        }
        position += length;
    }
    if (good && check) {
        const std::string problem = check->verdict();
        if (!problem.empty()) {
            member_problem(report, name, problem);
            good = false;
        }
    }
    output.close_member(good);
    return fatal ? entry_outcome::reader_stopped : entry_outcome::done;
}

int extract_libarchive_entries(la_archive* reader, member_output& output, extraction_report& report,
                               const entry_override& take_over, const entry_check_source& check_for,
                               const entry_header_source& header_for) {
    output.set_name_encoding(name_encoding::utf8);
    int entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status == ARCHIVE_RETRY) continue;
        if (status < ARCHIVE_WARN) {
            const std::string problem = libarchive_problem(reader);
            if (problem.find("not supported") != std::string::npos || entries == 0)
                report.archive_failed(problem.find("not supported") != std::string::npos
                                          ? problem
                                          : "not a readable archive: " + problem);
            else
                report.archive_damaged("damaged archive: " + problem);
            break;
        }
        ++entries;
        const char* utf8 = archive_entry_pathname_utf8(entry);
        if (!utf8) utf8 = archive_entry_pathname(entry);
        const std::string name = utf8 ? utf8 : "";
        if (take_over && take_over(entry, name)) continue;
        // What libarchive gives of the header: no packed size, CRC or DOS time.
        member_header described;
        described.name = name;
        described.encoding = name_encoding::utf8;
        described.stored_name_known = false;
        described.folder = archive_entry_filetype(entry) == AE_IFDIR;
        if (archive_entry_size_is_set(entry))
            described.size = static_cast<std::uint64_t>(archive_entry_size(entry));
        if (header_for) header_for(entry, described);
        output.describe_member(described);
        const auto check = check_for ? check_for(entry, name) : nullptr;
        if (extract_libarchive_entry(reader, entry, name, output, report, check.get()) ==
            entry_outcome::reader_stopped) {
            report.archive_damaged(stopped_reading_problem);
            break;
        }
    }
    return entries;
}

}  // namespace archive
