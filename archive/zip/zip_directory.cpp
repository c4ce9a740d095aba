// ZIP central directory parser. Byte grammar (all numbers little endian):
//   end record:   "PK\5\6" disk:2 directory-disk:2 entries-here:2 entries:2
//                 directory-size:4 directory-offset:4 comment-length:2 comment
//                 (found by searching back from the end over at most 65,535 + 22 bytes)
//   directory:    "PK\1\2" made-by:2 needed:2 flags:2 method:2 time:2 date:2 crc:4
//                 compressed:4 original:4 name-length:2 extra-length:2 comment-length:2
//                 disk:2 internal-attributes:2 external-attributes:4 local-offset:4
//                 name extra comment
//   ZIP64 locator (right before the end record): "PK\6\7" disk:4 record-offset:8 disks:4
//   ZIP64 end record: "PK\6\6" size:8 made-by:2 needed:2 disk:4 directory-disk:4
//                 entries-here:8 entries:8 directory-size:8 directory-offset:8 ...
// The directory ends where the (ZIP64) end record starts. In an archive without an end record,
// entries are looked for by their signature anywhere, and one counts when the local header its
// offset names ("PK\3\4" ... name-length:2 at +26, the name at +30) holds its name. Offsets count
// from the file's start; in a ZIP with bytes put before it (a self-extracting program) and its
// offsets not moved, from the start of the ZIP's own bytes. Sizes of 0xFFFFFFFF are ZIP64 values in
// the extra field (tag 0x0001): original, compressed, local offset, in that order, each present
// only when its 32-bit field is 0xFFFFFFFF. Extra fields: { tag:2 size:2 data }; the Unicode path
// field is tag 0x7075:
//   version:1 (1) name-crc:4 (CRC-32 of the stored name) utf8-name (the rest)
#include "archive/zip/zip_directory.h"

#include <algorithm>

#include "archive/decoding/crc.h"
#include "archive/zip/zip_fields.h"

namespace archive::zip {
namespace {

void apply_zip64(std::span<const std::uint8_t> extra, zip_directory_entry& entry, bool original,
                 bool compressed, bool offset) {
    for_each_zip_extra_field(extra, [&](std::uint32_t tag, std::span<const std::uint8_t> data) {
        if (tag != 0x0001) return false;
        std::size_t field = 0;
        if (original && field + 8 <= data.size())
            entry.original_size = zip_le64(data, field), field += 8;
        if (compressed && field + 8 <= data.size())
            entry.compressed_size = zip_le64(data, field), field += 8;
        if (offset && field + 8 <= data.size()) entry.local_header_offset = zip_le64(data, field);
        return true;
    });
}

void apply_unicode_path(std::span<const std::uint8_t> extra, zip_directory_entry& entry) {
    for_each_zip_extra_field(extra, [&](std::uint32_t tag, std::span<const std::uint8_t> data) {
        if (tag != 0x7075 || data.size() < 5 || data[0] != 1) return false;
        const auto* name = reinterpret_cast<const std::uint8_t*>(entry.name.data());
        if (zip_le(data, 1, 4) == archive::decoding::crc32_update(0, {name, entry.name.size()}))
            entry.unicode_path.emplace(reinterpret_cast<const char*>(data.data() + 5),
                                       data.size() - 5);
        return true;
    });
}

struct end_values {
    zip_end_record record;
    std::uint64_t directory_offset = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t record_at = 0;  // where the record giving them starts: the directory ends there
};

std::size_t find_end_record(std::span<const std::uint8_t> archive) {
    if (archive.size() < 22) return std::string::npos;
    const std::size_t lowest = archive.size() > 65535 + 22 ? archive.size() - 65535 - 22 : 0;
    for (std::size_t at = archive.size() - 22 + 1; at-- > lowest;) {
        if (archive[at] == 'P' && archive[at + 1] == 'K' && archive[at + 2] == 5 &&
            archive[at + 3] == 6)
            return at;
    }
    return std::string::npos;
}

std::optional<end_values> read_end(std::span<const std::uint8_t> archive) {
    const std::size_t at = find_end_record(archive);
    if (at == std::string::npos) return std::nullopt;
    end_values end{
        {zip_le(archive, at + 4, 2), zip_le(archive, at + 6, 2), zip_le(archive, at + 10, 2)},
        zip_le(archive, at + 16, 4),
        zip_le(archive, at + 12, 4),
        at};
    const std::size_t comment_length = zip_le(archive, at + 20, 2);
    if (archive.size() - at - 22 >= comment_length)
        end.record.comment.assign(reinterpret_cast<const char*>(archive.data() + at + 22),
                                  comment_length);
    if (at < 20 || zip_le(archive, at - 20, 4) != 0x07064B50) return end;
    std::uint64_t record = zip_le64(archive, at - 20 + 8);
    auto record_at = [&](std::uint64_t offset) {
        return offset <= at - 20 && at - 20 - offset >= 56 &&
               zip_le(archive, static_cast<std::size_t>(offset), 4) == 0x06064B50;
    };
    // Where the locator points, or (bytes put before the archive) right before the locator.
    if (!record_at(record)) record = at - 20 >= 56 ? at - 20 - 56 : at;
    if (!record_at(record)) return end;
    end.record.disk = zip_le(archive, record + 16, 4);
    end.record.directory_disk = zip_le(archive, record + 20, 4);
    end.record.entries = zip_le64(archive, record + 32);
    end.directory_size = zip_le64(archive, record + 40);
    end.directory_offset = zip_le64(archive, record + 48);
    end.record_at = record;
    return end;
}

// The directory entry at the start of bytes (which run to the archive's end or hold the whole
// entry); its length, or npos when none stands there whole.
std::size_t read_entry(std::span<const std::uint8_t> bytes, zip_directory_entry& entry) {
    if (bytes.size() < 46 || zip_le(bytes, 0, 4) != 0x02014B50) return std::string::npos;
    entry.made_by_host = bytes[5];
    entry.version_needed = bytes[6];
    entry.flags = static_cast<std::uint16_t>(zip_le(bytes, 8, 2));
    entry.method = static_cast<std::uint16_t>(zip_le(bytes, 10, 2));
    entry.dos_time = static_cast<std::uint16_t>(zip_le(bytes, 12, 2));
    entry.dos_date = static_cast<std::uint16_t>(zip_le(bytes, 14, 2));
    entry.crc = zip_le(bytes, 16, 4);
    entry.compressed_size = zip_le(bytes, 20, 4);
    entry.original_size = zip_le(bytes, 24, 4);
    const std::size_t name_length = zip_le(bytes, 28, 2);
    const std::size_t extra_length = zip_le(bytes, 30, 2);
    const std::size_t comment_length = zip_le(bytes, 32, 2);
    entry.external_attributes = zip_le(bytes, 38, 4);
    entry.local_header_offset = zip_le(bytes, 42, 4);
    const std::size_t length = 46 + name_length + extra_length + comment_length;
    if (length > bytes.size()) return std::string::npos;
    entry.name.assign(reinterpret_cast<const char*>(bytes.data() + 46), name_length);
    entry.comment.assign(
        reinterpret_cast<const char*>(bytes.data() + 46 + name_length + extra_length),
        comment_length);
    entry.unicode_path.reset();
    apply_zip64(bytes.subspan(46 + name_length, extra_length), entry,
                entry.original_size == 0xFFFFFFFF, entry.compressed_size == 0xFFFFFFFF,
                entry.local_header_offset == 0xFFFFFFFF);
    apply_unicode_path(bytes.subspan(46 + name_length, extra_length), entry);
    return length;
}

// Whether a local header of the entry's name stands where the entry says, before the entry.
bool names_its_local_header(std::span<const std::uint8_t> archive, std::size_t entry_at,
                            const zip_directory_entry& entry) {
    const std::uint64_t local = entry.local_header_offset;
    if (local >= entry_at || entry_at - local < 30 + entry.name.size() ||
        zip_le(archive, static_cast<std::size_t>(local), 4) != 0x04034B50 ||
        zip_le(archive, static_cast<std::size_t>(local) + 26, 2) != entry.name.size())
        return false;
    const auto* name = archive.data() + local + 30;
    return std::equal(name, name + entry.name.size(), entry.name.begin(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

}  // namespace

std::optional<zip_end_record> read_zip_end_record(std::span<const std::uint8_t> archive) {
    const auto end = read_end(archive);
    if (!end) return std::nullopt;
    return end->record;
}

std::optional<zip_directory_place> find_zip_directory(std::span<const std::uint8_t> archive) {
    const auto end = read_end(archive);
    if (!end) return std::nullopt;
    auto directory_at = [&](std::uint64_t offset) {
        return offset <= archive.size() && archive.size() - offset >= 4 &&
               zip_le(archive, static_cast<std::size_t>(offset), 4) == 0x02014B50;
    };
    // An archive with bytes put before it (a self-extracting program) whose offsets were not
    // moved along: the directory is found right before the record, and every offset is moved
    // by as much.
    zip_directory_place place{end->directory_offset, 0};
    if (!directory_at(place.offset) && end->directory_size <= end->record_at &&
        end->record_at - end->directory_size > place.offset &&
        directory_at(end->record_at - end->directory_size)) {
        place.shift = end->record_at - end->directory_size - place.offset;
        place.offset += place.shift;
    }
    return place;
}

zip_directory_cursor::zip_directory_cursor(const decoding::archive_input& archive,
                                           zip_directory_place place, std::size_t window)
    : archive_(archive), shift_(place.shift), at_(place.offset), window_size_(window) {}

std::span<const std::uint8_t> zip_directory_cursor::bytes_at(std::uint64_t offset,
                                                             std::size_t need) {
    const std::uint64_t size = archive_.size();
    if (offset >= size) return {};
    if (const auto memory = archive_.in_memory(); !memory.empty())
        return memory.subspan(static_cast<std::size_t>(offset));
    const std::uint64_t window_end = window_at_ + window_filled_;
    if (offset >= window_at_ && offset <= window_end &&
        (window_end - offset >= need || window_end == size))
        return {window_.data() + (offset - window_at_), window_end - offset};
    window_.resize(std::max(window_size_, need));
    window_at_ = offset;
    window_filled_ = 0;
    const auto got = archive_.read_at(offset, window_);
    if (!got) return {};  // cannot be read: no entry stands there
    window_filled_ = *got;
    return {window_.data(), window_filled_};
}

bool zip_directory_cursor::next(zip_directory_entry& entry) {
    auto bytes = bytes_at(at_, 46);
    if (bytes.size() < 46) return false;
    const std::size_t length =
        46 + std::size_t{zip_le(bytes, 28, 2)} + zip_le(bytes, 30, 2) + zip_le(bytes, 32, 2);
    if (bytes.size() < length) bytes = bytes_at(at_, length);
    const std::size_t read = read_entry(bytes, entry);
    if (read == std::string::npos) return false;
    entry.local_header_offset += shift_;
    at_ += read;
    return true;
}

std::optional<std::vector<zip_directory_entry>> read_zip_directory(
    std::span<const std::uint8_t> archive) {
    const auto place = find_zip_directory(archive);
    if (!place) return std::nullopt;
    const decoding::memory_input input(archive);
    zip_directory_cursor cursor(input, *place);
    // Entries are read while they stand in order, so a count that overflowed its 16 bits loses
    // none of them.
    std::vector<zip_directory_entry> entries;
    for (zip_directory_entry entry; cursor.next(entry);) entries.push_back(entry);
    return entries;
}

std::vector<zip_directory_entry> find_zip_directory_entries(std::span<const std::uint8_t> archive) {
    std::vector<zip_directory_entry> entries;
    static constexpr std::uint8_t signature[] = {'P', 'K', 1, 2};
    auto from = archive.begin();
    for (;;) {
        const auto found =
            std::search(from, archive.end(), std::begin(signature), std::end(signature));
        if (found == archive.end()) break;
        const auto at = static_cast<std::size_t>(found - archive.begin());
        zip_directory_entry entry;
        const std::size_t length = read_entry(archive.subspan(at), entry);
        if (length != std::string::npos && names_its_local_header(archive, at, entry)) {
            entries.push_back(std::move(entry));
            from = found + static_cast<std::ptrdiff_t>(length);
        } else {
            from = found + 1;
        }
    }
    return entries;
}

}  // namespace archive::zip
