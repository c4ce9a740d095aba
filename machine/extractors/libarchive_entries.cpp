// One pass over a libarchive reader. libarchive checks the stored CRCs itself (a mismatch is
// an error of archive_read_data_block); everything else that could harm the host is refused
// here or in the member_output.
#include "machine/extractors/libarchive_entries.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <vector>

namespace extractors {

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

std::string libarchive_problem(archive* reader) {
    const char* text = archive_error_string(reader);
    const std::string problem = text ? text : "damaged data";
    if (problem.find("solid archive support unavailable") != std::string::npos)
        return "solid RAR entries of this version are not supported (unsupported version)";
    return problem;
}

int extract_libarchive_entries(archive* reader, member_output& output, extraction_report& report,
                               const entry_override& take_over) {
    output.set_name_encoding(name_encoding::utf8);
    int entries = 0;
    std::vector<std::uint8_t> zeros;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status == ARCHIVE_RETRY) continue;
        if (status < ARCHIVE_WARN) {
            const std::string problem = libarchive_problem(reader);
            report.archive_failed(problem.find("not supported") != std::string::npos ? problem
                                  : entries == 0 ? "not a readable archive: " + problem
                                                 : "damaged archive: " + problem);
            break;
        }
        ++entries;
        const char* utf8 = archive_entry_pathname_utf8(entry);
        if (!utf8) utf8 = archive_entry_pathname(entry);
        const std::string name = utf8 ? utf8 : "";
        if (take_over && take_over(entry, name)) continue;
        const auto type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry)) {
            report.member_failed(name, "hard link not created");
            continue;
        }
        if (type == AE_IFLNK) {
            report.member_failed(name, "symbolic link not created");
            continue;
        }
        if (type == AE_IFDIR) {
            output.make_directory(name);
            continue;
        }
        if (type != AE_IFREG && type != 0) {
            report.member_failed(name, "special file not created");
            continue;
        }
        if (archive_entry_is_encrypted(entry)) {
            report.member_failed(name, "encrypted: not extracted");
            continue;
        }
        const std::uint64_t size = archive_entry_size_is_set(entry)
                                       ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                       : unknown_size;
        if (!output.open_member(name, size)) continue;
        if (archive_entry_mtime_is_set(entry)) output.set_member_time(archive_entry_mtime(entry));
        std::uint64_t position = 0;
        bool good = true;
        bool fatal = false;
        for (;;) {
            const void* block = nullptr;
            std::size_t length = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader, &block, &length, &offset);
            if (read == ARCHIVE_EOF) break;
            if (read != ARCHIVE_OK) {
                report.member_failed(name, libarchive_problem(reader));
                good = false;
                fatal = read == ARCHIVE_FATAL;
                break;
            }
            // Sparse entries leave holes: they are zeros.
            if (offset > 0 && static_cast<std::uint64_t>(offset) > position) {
                zeros.assign(
                    static_cast<std::size_t>(std::min<std::uint64_t>(offset - position, 1u << 20)),
                    0);
                while (good && position < static_cast<std::uint64_t>(offset)) {
                    const auto piece = std::min<std::uint64_t>(zeros.size(), offset - position);
                    good = output.write_member({zeros.data(), static_cast<std::size_t>(piece)});
                    position += piece;
                }
            }
            if (!good || !output.write_member({static_cast<const std::uint8_t*>(block), length})) {
                good = false;
                break;
            }
            position += length;
        }
        output.close_member(good);
        if (fatal) {
            report.archive_failed("damaged archive: extraction stopped");
            break;
        }
    }
    return entries;
}

}  // namespace extractors
