// The ZIP reader ("3"): libarchive decodes stored, deflate, bzip2, lzma, ppmd and xz members;
// the members it lacks (shrink, reduce, implode, deflate64) are decoded by the zip_legacy
// decoders. With a central directory, every member is paired with its directory entry (in the
// order libarchive lists them, by local header offset), which gives its name, its legacy
// decoding and the CRC-32 we check it against ourselves; a member whose compressed stream
// stops libarchive does not stop the archive: each member after it is read on its own from its
// local header.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "machine/extractors/cp437.h"
#include "machine/extractors/decoding/archive_input.h"
#include "machine/extractors/extraction.h"
#include "machine/extractors/libarchive_entries.h"
#include "machine/extractors/mapped_file.h"
#include "machine/extractors/zip_directory.h"
#include "machine/extractors/zip_legacy/zip_legacy.h"

namespace extractors {
namespace {

constexpr std::uint8_t unix_host = 3;

bool legacy_method(int method) {
    return (method >= 1 && method <= 6) || method == 9;
}

// The name as its writer meant it: UTF-8 when flagged so or given in a Unicode path field,
// and when written on Unix in valid UTF-8 (as Info-ZIP's zip writes it there, unflagged);
// code page 437 otherwise (DOS and Windows writers).
std::string utf8_name_of(const zip_directory_entry& entry) {
    if (entry.utf8_name()) return entry.name;
    if (entry.unicode_path) return *entry.unicode_path;
    if (entry.made_by_host == unix_host && looks_like_utf8(entry.name)) return entry.name;
    return utf8_from_cp437(entry.name);
}

void extract_legacy_member(std::span<const std::uint8_t> archive, const decoding::file_input& file,
                           const zip_directory_entry& entry, const std::string& name,
                           member_output& output, extraction_report& report) {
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
    // Decoded straight into the output: it is put in place only when good.
    if (!output.open_member(name, entry.original_size)) return;
    output.set_member_time(unix_time_of_dos(entry.dos_date, entry.dos_time));
    decoding::byte_source compressed(file, *data, entry.compressed_size);
    decoding::bounded_output out(output, entry.original_size, zip_legacy_history,
                                 decoding::checksum::crc32);
    const decoding::decode_result result =
        decode_zip_legacy(entry.method, entry.flags, compressed, out);
    if (result.status == decoding::decode_status::refused) {
        output.close_member(false);  // the output has said why
        return;
    }
    std::string problem;
    if (result.status == decoding::decode_status::damaged) {
        problem = result.problem.empty() ? "damaged member" : result.problem;
    } else if (out.checksum_value() != entry.crc) {
        problem = "CRC error";
    }
    output.close_member(problem.empty());
    if (!problem.empty()) report.member_failed(name, problem);
}

// The directory entries in the order libarchive's seekable reader lists them: by local
// header offset, one entry per offset (the first the directory names there).
std::vector<std::size_t> libarchive_order(const std::vector<zip_directory_entry>& directory) {
    std::vector<std::size_t> order(directory.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return directory[a].local_header_offset < directory[b].local_header_offset;
    });
    std::unordered_set<std::uint64_t> offsets;
    std::erase_if(order, [&](std::size_t index) {
        return !offsets.insert(directory[index].local_header_offset).second;
    });
    return order;
}

// libarchive reads the archive from start on through pread into one buffer, seeking where the
// central directory sends it.
struct file_range {
    const decoding::file_input* file = nullptr;
    std::uint64_t start = 0;
    std::uint64_t position = 0;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(std::size_t{256} << 10);
};

la_ssize_t range_read(archive* reader, void* handle, const void** block) {
    auto& range = *static_cast<file_range*>(handle);
    const auto got = range.file->read_at(range.position, range.buffer);
    if (!got) {
        archive_set_error(reader, EIO, "the archive cannot be read");
        return -1;
    }
    range.position += *got;
    *block = range.buffer.data();
    return static_cast<la_ssize_t>(*got);
}

la_int64_t range_skip(archive*, void* handle, la_int64_t request) {
    auto& range = *static_cast<file_range*>(handle);
    const std::uint64_t left = range.file->size() - std::min(range.position, range.file->size());
    const std::uint64_t skipped =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
    range.position += skipped;
    return static_cast<la_int64_t>(skipped);
}

la_int64_t range_seek(archive*, void* handle, la_int64_t offset, int whence) {
    auto& range = *static_cast<file_range*>(handle);
    const std::int64_t base = whence == SEEK_SET   ? static_cast<std::int64_t>(range.start)
                              : whence == SEEK_CUR ? static_cast<std::int64_t>(range.position)
                                                   : static_cast<std::int64_t>(range.file->size());
    const std::int64_t to = base + offset;
    if (to < static_cast<std::int64_t>(range.start)) return ARCHIVE_FATAL;
    range.position = static_cast<std::uint64_t>(to);
    return static_cast<la_int64_t>(range.position - range.start);
}

// A libarchive reader of the archive from start on; freed with its range.
struct zip_reader_handle {
    archive* reader = nullptr;
    std::unique_ptr<file_range> range;
    zip_reader_handle() = default;
    zip_reader_handle(zip_reader_handle&& other) noexcept
        : reader(std::exchange(other.reader, nullptr)), range(std::move(other.range)) {}
    ~zip_reader_handle() {
        if (reader) archive_read_free(reader);
    }
};

zip_reader_handle open_reader(const decoding::file_input& file, std::uint64_t start,
                              bool seekable) {
    zip_reader_handle handle;
    handle.range = std::make_unique<file_range>();
    handle.range->file = &file;
    handle.range->start = start;
    handle.range->position = start;
    handle.reader = archive_read_new();
    archive* reader = handle.reader;
    if (seekable)
        archive_read_support_format_zip_seekable(reader);
    else
        archive_read_support_format_zip_streamable(reader);
    archive_read_support_filter_none(reader);
    archive_read_set_options(reader, "hdrcharset=CP437");
    archive_read_set_callback_data(reader, handle.range.get());
    archive_read_set_read_callback(reader, range_read);
    archive_read_set_skip_callback(reader, range_skip);
    archive_read_set_seek_callback(reader, range_seek);
    if (archive_read_open1(reader) != ARCHIVE_OK) {
        archive_read_free(reader);
        handle.reader = nullptr;
    }
    return handle;
}

// Reads every member through its directory entry.
class directory_walk {
  public:
    directory_walk(std::span<const std::uint8_t> archive, const decoding::file_input& file,
                   const std::vector<zip_directory_entry>& directory, member_output& output,
                   extraction_report& report)
        : archive_(archive),
          file_(file),
          directory_(directory),
          order_(libarchive_order(directory)),
          output_(output),
          report_(report) {}

    void run() {
        std::size_t stopped_at = 0;
        {
            const auto handle = open_reader(file_, 0, true);
            if (!handle.reader) {
                report_.archive_failed("not a ZIP archive: damaged central directory");
                return;
            }
            stopped_at = read_in_order(handle.reader);
        }
        for (std::size_t i = stopped_at; i < order_.size(); ++i) read_alone(directory_[order_[i]]);
    }

  private:
    // The members as libarchive lists them, until it can go no further; returns how many of
    // the directory's entries it went through.
    std::size_t read_in_order(archive* reader) {
        std::size_t next = 0;
        bool paired = true;
        for (;;) {
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(reader, &entry);
            if (status == ARCHIVE_RETRY) continue;
            // At its end, or at a header it cannot read, the members libarchive did not list
            // are read on their own.
            if (status == ARCHIVE_EOF || status < ARCHIVE_WARN)
                return paired ? next : order_.size();
            const zip_directory_entry* found =
                paired && next < order_.size() ? &directory_[order_[next]] : nullptr;
            // A pairing that does not hold (sizes differ) is given up: libarchive's own names
            // and checks stand for the rest.
            if (found && archive_entry_size_is_set(entry) &&
                static_cast<std::uint64_t>(archive_entry_size(entry)) != found->original_size &&
                !legacy_method(found->method))
                paired = false, found = nullptr;
            ++next;
            if (!found) {
                const char* utf8 = archive_entry_pathname_utf8(entry);
                if (!utf8) utf8 = archive_entry_pathname(entry);
                if (extract_libarchive_entry(reader, entry, utf8 ? utf8 : "", output_, report_,
                                             nullptr) == entry_outcome::reader_stopped)
                    return paired ? next : order_.size();
                continue;
            }
            if (extract(reader, entry, *found) == entry_outcome::reader_stopped) return next;
        }
    }

    entry_outcome extract(archive* reader, archive_entry* entry, const zip_directory_entry& found) {
        const std::string name = utf8_name_of(found);
        if (legacy_method(found.method)) {
            extract_legacy_member(archive_, file_, found, name, output_, report_);
            return entry_outcome::done;
        }
        const auto check = crc32_member_check(found.crc);
        return extract_libarchive_entry(reader, entry, name, output_, report_, check.get());
    }

    // One member read from its local header by a reader of its own, after libarchive stopped.
    void read_alone(const zip_directory_entry& found) {
        const std::string name = utf8_name_of(found);
        if (found.local_header_offset >= archive_.size()) {
            report_.member_failed(name, "damaged: member data out of range");
            return;
        }
        if (legacy_method(found.method)) {
            extract_legacy_member(archive_, file_, found, name, output_, report_);
            return;
        }
        const auto handle = open_reader(file_, found.local_header_offset, false);
        archive* reader = handle.reader;
        archive_entry* entry = nullptr;
        int status = reader ? archive_read_next_header(reader, &entry) : ARCHIVE_FATAL;
        if (status < ARCHIVE_WARN)
            report_.member_failed(name, "damaged: " + (reader ? libarchive_problem(reader)
                                                              : std::string("no local header")));
        else
            extract(reader, entry, found);
    }

    std::span<const std::uint8_t> archive_;  // mapped: only the directory's pages are read
    const decoding::file_input& file_;
    const std::vector<zip_directory_entry>& directory_;
    std::vector<std::size_t> order_;
    member_output& output_;
    extraction_report& report_;
};

}  // namespace

void extract_zip(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    // The central directory is parsed from a mapping, which touches only its own pages; the
    // members are read through pread.
    const auto file = map_archive(request.source, report);
    if (!file) return;
    const auto archive_bytes = file->bytes();
    const auto input = decoding::open_archive(request.source, report);
    if (!input) return;
    static constexpr std::uint8_t split_marker[] = {'P', 'K', 7, 8};
    if (archive_bytes.size() >= 8 &&
        std::equal(split_marker, split_marker + 4, archive_bytes.begin()) &&
        archive_bytes[4] == 'P' && archive_bytes[5] == 'K') {
        report.archive_failed("the first part of a split ZIP set: split sets are not supported");
        return;
    }
    const auto end = read_zip_end_record(archive_bytes);
    if (end && (end->disk != 0 || end->directory_disk != 0)) {
        report.archive_failed("the last of the " + std::to_string(end->disk + 1) +
                              " parts of a split ZIP set: split sets are not supported");
        return;
    }
    const auto directory = read_zip_directory(archive_bytes);
    if (end && end->entries == 0 && directory && directory->empty()) {
        report.archive_failed("empty ZIP archive: it holds no members");
        return;
    }
    utf8_names_locale locale;
    output.set_name_encoding(name_encoding::utf8);
    if (directory) {
        directory_walk(archive_bytes, *input, *directory, output, report).run();
        return;
    }
    // No central directory (a ZIP cut short): read from the local headers, libarchive's
    // checks alone.
    const auto handle = open_reader(*input, 0, false);
    if (!handle.reader) {
        report.archive_failed("not a ZIP archive");
        return;
    }
    extract_libarchive_entries(handle.reader, output, report);
}

}  // namespace extractors
