// The ZIP reader ("3"). With a central directory, every member is read through its directory
// entry, which gives its name, its method and the CRC-32 we check it against: stored and
// deflated members (zip_member_decoder: libdeflate, zlib for the largest) and the old methods
// (shrink, reduce, implode, deflate64: zip_legacy) are decoded by us from the data their local
// header locates, the CRC-32 checked against the central directory, the local header and the
// data descriptor alike; the methods only libarchive reads (bzip2, LZMA, XZ, PPMd, zstd...) go
// to a libarchive reader of their own, started at their local header. A damaged member stops
// nothing: the next one is read from its own entry; one whose local header lies in the data
// of a member before it is not read. A ZIP without a central directory (cut short), or whose
// directory stops before the entries its end record counts, is read from its local headers by
// libarchive alone, as damaged, the entries left refusing links and special files.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <utility>

#include "archive/cp437.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/extraction.h"
#include "archive/libarchive_entries.h"
#include "archive/mapped_file.h"
#include "archive/zip/legacy/zip_legacy.h"
#include "archive/zip/zip_directory.h"
#include "archive/zip/zip_local_header.h"
#include "archive/zip/zip_member_decoder.h"

namespace archive::zip {

using namespace libarchive_api;
namespace {

constexpr std::uint8_t unix_host = 3;

// The name as its writer meant it: UTF-8 when flagged so or given in a Unicode path field,
// and when written on Unix in valid UTF-8 (as Info-ZIP's zip writes it there, unflagged);
// otherwise the bytes as stored, in the code page of the DOS or Windows machine that wrote
// them (437 unless the output is told another).
struct zip_name {
    std::string text;
    name_encoding encoding = name_encoding::cp437;
    std::string utf8() const {
        return encoding == name_encoding::utf8 ? text : utf8_from_cp437(text);
    }
};

zip_name name_of(const zip_directory_entry& entry) {
    if (entry.utf8_name()) return {entry.name, name_encoding::utf8};
    if (entry.unicode_path) return {*entry.unicode_path, name_encoding::utf8};
    if (entry.made_by_host == unix_host && looks_like_utf8(entry.name))
        return {entry.name, name_encoding::utf8};
    return {entry.name, name_encoding::cp437};
}

// libarchive reads the archive from start on through pread into one buffer.
struct file_range {
    const decoding::archive_input* file = nullptr;
    std::uint64_t start = 0;
    std::uint64_t position = 0;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(std::size_t{256} << 10);
};

la_ssize_t range_read(la_archive* reader, void* handle, const void** block) {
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

la_int64_t range_skip(la_archive*, void* handle, la_int64_t request) {
    auto& range = *static_cast<file_range*>(handle);
    const std::uint64_t left = range.file->size() - std::min(range.position, range.file->size());
    const std::uint64_t skipped =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
    range.position += skipped;
    return static_cast<la_int64_t>(skipped);
}

la_int64_t range_seek(la_archive*, void* handle, la_int64_t offset, int whence) {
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
    la_archive* reader = nullptr;
    std::unique_ptr<file_range> range;
    zip_reader_handle() = default;
    zip_reader_handle(zip_reader_handle&& other) noexcept
        : reader(std::exchange(other.reader, nullptr)), range(std::move(other.range)) {}
    ~zip_reader_handle() {
        if (reader) archive_read_free(reader);
    }
};

zip_reader_handle open_reader(const decoding::archive_input& file, std::uint64_t start) {
    zip_reader_handle handle;
    handle.range = std::make_unique<file_range>();
    handle.range->file = &file;
    handle.range->start = start;
    handle.range->position = start;
    handle.reader = archive_read_new();
    la_archive* reader = handle.reader;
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

// What a directory entry holds, from its external attributes (the Unix mode in the high 16 bits
// when made on Unix, the DOS folder bit when made on DOS) and its name (a trailing slash, or a
// trailing backslash in a name without slashes, makes a folder), as libarchive reads them.
enum class entry_kind { file, folder, symlink, special };

entry_kind kind_of(const zip_directory_entry& entry) {
    constexpr std::uint32_t type_mask = 0170000, folder = 0040000, link = 0120000,
                            regular = 0100000;
    std::uint32_t type = 0;
    if (entry.made_by_host == unix_host)
        type = (entry.external_attributes >> 16) & type_mask;
    else if (entry.made_by_host == 0 && (entry.external_attributes & 0x10) != 0)
        type = folder;
    const std::string& name = entry.name;
    const bool slash =
        !name.empty() &&
        (name.back() == '/' || (name.back() == '\\' && name.find('/') == std::string::npos));
    if (type == folder || slash) return entry_kind::folder;
    if (type == link) return entry_kind::symlink;
    if (type == 0 || type == regular) return entry_kind::file;
    return entry_kind::special;
}

// The method's name as unzip shows it.
std::string zip_entry_method_name(std::uint16_t method) {
    switch (method) {
        case 0:
            return "Stored";
        case 8:
            return "Deflated";
        case 12:
            return "BZip2";
        case 14:
            return "LZMA";
        case 93:
            return "Zstd";
        case 95:
            return "XZ";
        case 98:
            return "PPMd";
        default:
            return legacy::zip_method_name(method);
    }
}

// The member's time: an extra field's, else the DOS date and time.
std::int64_t member_time(const zip_directory_entry& entry, const zip_local_header& local) {
    if (local.extra_mtime) return *local.extra_mtime;
    return unix_time_of_dos(entry.dos_date, entry.dos_time);
}

// The local header, when it agrees with the directory entry on where and how large the data is;
// otherwise the member's problem.
decoding::result<zip_local_header> checked_local_header(const decoding::archive_input& input,
                                                        const zip_directory_entry& entry) {
    auto local = read_zip_local_header(input, entry.local_header_offset);
    if (!local.ok()) return local;
    if (local->data_offset > input.size() ||
        input.size() - local->data_offset < entry.compressed_size)
        return decoding::damaged("damaged: member data out of range");
    // Sizes given in both places must agree (0 and 0xFFFFFFFF leave them to the data
    // descriptor or a ZIP64 field).
    auto differs = [](std::uint32_t local_size, std::uint64_t size) {
        return local_size != 0 && local_size != 0xFFFFFFFF && local_size != size;
    };
    if (!local->sizes_after_data() && (differs(local->compressed_size, entry.compressed_size) ||
                                       differs(local->original_size, entry.original_size)))
        return decoding::damaged(
            "damaged: the local header and the central directory give different sizes");
    return local;
}

// The decoded bytes' CRC-32 against every copy the archive stores: the central directory's, the
// local header's (when it gives one: 0 leaves it to the others) and, for a member whose sizes
// follow its data, the data descriptor's.
bool crc_holds(const decoding::archive_input& input, const zip_directory_entry& entry,
               const zip_local_header& local, std::uint32_t crc) {
    if (crc != entry.crc) return false;
    if (local.crc != 0 && local.crc != crc) return false;
    if (local.sizes_after_data()) {
        const auto descriptor =
            read_zip_descriptor_crc(input, local.data_offset + entry.compressed_size);
        if (descriptor && *descriptor != crc) return false;
    }
    return true;
}

// What a first pass over the central directory finds: how many entries stand in order, and
// whether their local headers come in the order of the entries (as every writer puts them).
struct directory_survey {
    std::uint64_t entries = 0;
    bool in_local_order = true;
    bool fits_32_bits = true;  // every local header offset and entry position below 4 GiB
};

directory_survey survey(const decoding::archive_input& file, zip_directory_place place) {
    directory_survey found;
    zip_directory_cursor cursor(file, place);
    std::uint64_t last_offset = 0;
    for (zip_directory_entry entry;;) {
        const std::uint64_t position = cursor.position();
        if (!cursor.next(entry)) break;
        ++found.entries;
        if (entry.local_header_offset < last_offset) found.in_local_order = false;
        last_offset = entry.local_header_offset;
        if (entry.local_header_offset > 0xFFFFFFFF || position > 0xFFFFFFFF)
            found.fits_32_bits = false;
    }
    return found;
}

// Reads every member through its directory entry: stored, deflated and the old methods by us,
// the rest by libarchive from the member's local header.
class directory_walk {
  public:
    directory_walk(const decoding::archive_input& file, member_output& output,
                   extraction_report& report)
        : file_(file), output_(output), report_(report) {}

    // Members are read in the order of their local headers; entries naming one offset in the
    // order the directory gives them. The entries are read one at a time: in the directory's
    // order when that is their local headers' (the survey says so), else through the offsets
    // and entry positions alone, sorted (eight bytes an entry below 4 GiB).
    void run(zip_directory_place place, const directory_survey& found) {
        zip_directory_cursor cursor(file_, place);
        zip_directory_entry entry;
        if (found.in_local_order) {
            while (cursor.next(entry)) member(entry);
            return;
        }
        std::vector<std::uint64_t> packed;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> wide;
        for (;;) {
            const std::uint64_t position = cursor.position();
            if (!cursor.next(entry)) break;
            if (found.fits_32_bits)
                packed.push_back(entry.local_header_offset << 32 | position);
            else
                wide.emplace_back(entry.local_header_offset, position);
        }
        // Entries taken out of order are read with small reads.
        zip_directory_cursor random(file_, place, 4096);
        auto read_at = [&](std::uint64_t position) {
            random.move_to(position);
            if (random.next(entry)) member(entry);
        };
        std::sort(packed.begin(), packed.end());
        for (const std::uint64_t key : packed) read_at(key & 0xFFFFFFFF);
        std::sort(wide.begin(), wide.end());
        for (const auto& [offset, position] : wide) read_at(position);
    }

    // One whose local header lies in the data of a member before it (the same header named
    // twice, or a header inside another member's data: the way a ZIP bomb makes a little data
    // stand for much) is not read.
    void member(const zip_directory_entry& entry) {
        const zip_name named = name_of(entry);
        const std::string& name = named.text;
        encoding_ = named.encoding;
        output_.set_name_encoding(encoding_);
        if (claimed_ && entry.local_header_offset < claimed_until_) {
            report_.member_damaged(name, "overlapped components: its data overlaps " +
                                             dos_display_name(claimant_, name_encoding::utf8) +
                                             "'s");
            return;
        }
        const std::uint64_t until = extract(entry, name);
        if (until > claimed_until_) {
            claimed_until_ = until;
            claimant_ = named.utf8();
            claimed_ = true;
        }
    }

  private:
    // What the directory entry stores, for the output (the name as it is handed on, and the
    // stored bytes when that is a Unicode path field's).
    void describe(const zip_directory_entry& entry, const std::string& name, entry_kind kind) {
        if (entry.version_needed > version_needed_) {
            version_needed_ = entry.version_needed;
            output_.describe_format(std::to_string(version_needed_ / 10) + "." +
                                    std::to_string(version_needed_ % 10));
        }
        const std::string method = zip_entry_method_name(entry.method);
        member_header described;
        described.name = name;
        described.encoding = encoding_;
        if (name != entry.name) described.stored_name = entry.name;
        described.folder = kind == entry_kind::folder;
        described.size = entry.original_size;
        described.packed_size = entry.compressed_size;
        described.method = method;
        described.crc = entry.crc;
        described.dos_date_time = std::uint32_t{entry.dos_date} << 16 | entry.dos_time;
        described.attributes = static_cast<std::uint8_t>(entry.external_attributes);
        described.comment = entry.comment;
        output_.describe_member(described);
    }

    // Reads the member; returns where the bytes it was read from end (its data's end when its
    // local header was read, else just past the header's first byte).
    std::uint64_t extract(const zip_directory_entry& entry, const std::string& name) {
        const std::uint64_t header_only = entry.local_header_offset + 1;
        const entry_kind kind = kind_of(entry);
        describe(entry, name, kind);
        switch (kind) {
            case entry_kind::folder:
                output_.make_directory(name);
                return header_only;
            case entry_kind::symlink:
                report_.member_failed(name, "symbolic link not created");
                return header_only;
            case entry_kind::special:
                report_.member_failed(name, "special file not created");
                return header_only;
            case entry_kind::file:
                break;
        }
        if (entry.encrypted()) {
            report_.member_failed(name, "encrypted: not extracted");
            return header_only;
        }
        if (zip_member_decoder::handles(entry.method) ||
            legacy::zip_legacy_method_supported(entry.method))
            return extract_ourselves(entry, name);
        return read_alone(entry, name);
    }

    std::uint64_t extract_ourselves(const zip_directory_entry& entry, const std::string& name) {
        const auto local = checked_local_header(file_, entry);
        if (!local.ok()) {
            report_.member_damaged(name, local.message());
            return entry.local_header_offset + 1;
        }
        const std::uint64_t data_end = local->data_offset + entry.compressed_size;
        // Decoded straight into the output: it is put in place only when good.
        if (!output_.open_member(name, entry.original_size)) return data_end;
        output_.set_member_time(member_time(entry, *local));
        std::uint32_t crc = 0;
        decoding::decode_result result;
        if (zip_member_decoder::handles(entry.method)) {
            result = decoder_.decode(file_, entry.method, local->data_offset, entry.compressed_size,
                                     entry.original_size, output_);
            crc = decoder_.crc();
        } else {
            decoding::byte_source compressed(file_, local->data_offset, entry.compressed_size);
            decoding::bounded_output out(output_, entry.original_size, legacy::zip_legacy_history,
                                         decoding::checksum::crc32);
            result = legacy::decode_zip_legacy(entry.method, entry.flags, compressed, out);
            crc = out.checksum_value();
        }
        if (result.is(decoding::problem_kind::refused)) {
            output_.close_member(false);  // the output has said why
            return data_end;
        }
        std::string problem;
        if (!result.ok())
            problem = result.message().empty() ? "damaged member" : result.message();
        else if (!crc_holds(file_, entry, *local, crc))
            problem = "CRC error";
        output_.close_member(problem.empty());
        if (!problem.empty()) report_.member_damaged(name, problem);
        return data_end;
    }

    // A member of a method only libarchive reads (bzip2, LZMA, XZ, PPMd, zstd...), read from
    // its local header by a reader of its own; our check of its bytes against the central
    // directory's CRC-32 comes on top of libarchive's against the local header.
    std::uint64_t read_alone(const zip_directory_entry& entry, const std::string& name) {
        if (entry.local_header_offset >= file_.size()) {
            report_.member_damaged(name, "damaged: member data out of range");
            return entry.local_header_offset + 1;
        }
        const auto local = read_zip_local_header(file_, entry.local_header_offset);
        const std::uint64_t data_end =
            local.ok() ? local->data_offset + std::min(entry.compressed_size, file_.size())
                       : entry.local_header_offset + 1;
        const auto handle = open_reader(file_, entry.local_header_offset);
        la_archive* reader = handle.reader;
        archive_entry* header = nullptr;
        const int status = reader ? archive_read_next_header(reader, &header) : ARCHIVE_FATAL;
        if (status < ARCHIVE_WARN) {
            report_.member_damaged(name, "damaged: " + (reader ? libarchive_problem(reader)
                                                               : std::string("no local header")));
            return data_end;
        }
        const auto check = crc32_member_check(entry.crc);
        extract_libarchive_entry(reader, header, name, output_, report_, check.get());
        return data_end;
    }

    const decoding::archive_input& file_;
    member_output& output_;
    extraction_report& report_;
    zip_member_decoder decoder_;
    bool claimed_ = false;
    std::uint64_t claimed_until_ = 0;
    std::string claimant_;  // the member whose bytes end at claimed_until_ (UTF-8)
    name_encoding encoding_ = name_encoding::cp437;  // of the member's name in hand
    std::uint8_t version_needed_ = 0;                // the most a member needs so far
};

}  // namespace

void extract_zip(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    auto file = map_archive(request.source, report);
    if (!file) return;
    const auto archive_bytes = file->bytes();
    static constexpr std::uint8_t split_marker[] = {'P', 'K', 7, 8};
    if (archive_bytes.size() >= 8 &&
        std::equal(split_marker, split_marker + 4, archive_bytes.begin()) &&
        archive_bytes[4] == 'P' && archive_bytes[5] == 'K') {
        report.archive_failed("the first part of a split ZIP set: split sets are not supported");
        return;
    }
    const std::optional<zip_end_record> end = read_zip_end_record(archive_bytes);
    if (end && (end->disk != 0 || end->directory_disk != 0)) {
        report.archive_failed("the last of the " + std::to_string(end->disk + 1) +
                              " parts of a split ZIP set: split sets are not supported");
        return;
    }
    if (end && !end->comment.empty()) output.describe_archive(end->comment);
    const std::optional<zip_directory_place> place = find_zip_directory(archive_bytes);
    // A small archive was read whole: its directory and members come from those bytes. A large
    // one was mapped, which touched only the pages of its ends; its directory is read through
    // a window and its members through pread.
    std::unique_ptr<decoding::archive_input> input;
    if (file->read_whole()) {
        input = std::make_unique<decoding::memory_input>(archive_bytes);
    } else {
        input = decoding::open_archive(request.source, report);
        if (!input) return;
    }
    const directory_survey found = place ? survey(*input, *place) : directory_survey{};
    if (end && end->entries == 0 && place && found.entries == 0) {
        report.archive_failed("empty ZIP archive: it holds no members");
        return;
    }
    const bool whole_directory = place && end && found.entries >= end->entries;
    // Read from the local headers, the entries left of the directory still say which members
    // are links and special files (the local headers do not): their kinds by local header
    // offset, and by name for a member found where no entry puts it.
    std::optional<std::vector<zip_directory_entry>> directory;
    if (!whole_directory && place) directory = read_zip_directory(archive_bytes);
    std::unordered_map<std::uint64_t, entry_kind> kind_at;
    std::unordered_map<std::string, entry_kind> refused_kind_of;
    if (!whole_directory) {
        for (const zip_directory_entry& entry :
             directory ? *directory : find_zip_directory_entries(archive_bytes)) {
            const entry_kind kind = kind_of(entry);
            kind_at.emplace(entry.local_header_offset, kind);
            if (kind == entry_kind::symlink || kind == entry_kind::special)
                refused_kind_of.emplace(name_of(entry).utf8(), kind);
        }
    }
    if (!file->read_whole()) file.reset();
    utf8_names_locale locale;
    if (whole_directory) {
        directory_walk(*input, output, report).run(*place, found);
        return;
    }
    // No central directory (a ZIP cut short), or one that stops before its last entry: read
    // from the local headers, libarchive's checks alone. Members past a cut cannot be known,
    // so the archive is damaged however many come out.
    const auto handle = open_reader(*input, 0);
    if (!handle.reader) {
        report.archive_failed("not a ZIP archive");
        return;
    }
    report.archive_damaged(
        directory ? "the central directory is damaged: members are read from their local headers"
                  : "no end of central directory: members read from the local headers");
    la_archive* reader = handle.reader;
    output.set_name_encoding(name_encoding::utf8);
    auto refused_by_its_entry = [&](archive_entry*, const std::string& name) {
        const auto position = static_cast<std::uint64_t>(archive_read_header_position(reader));
        entry_kind kind = entry_kind::file;
        if (const auto at = kind_at.find(position); at != kind_at.end())
            kind = at->second;
        else if (const auto named = refused_kind_of.find(name); named != refused_kind_of.end())
            kind = named->second;
        if (kind == entry_kind::symlink) {
            report.member_failed(name, "symbolic link not created");
            return true;
        }
        if (kind == entry_kind::special) {
            report.member_failed(name, "special file not created");
            return true;
        }
        return false;
    };
    extract_libarchive_entries(reader, output, report, refused_by_its_entry);
}

}  // namespace archive::zip
