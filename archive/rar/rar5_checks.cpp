// RAR 5 header walk for our own member checks. Byte grammar (RAR 5.0 archive format):
//   volume  := [sfx] signature header*          signature = "Rar!" 1A 07 01 00
//   vint    := a number in 7-bit groups, low group first; a set top bit means more follow
//   header  := crc:u32 size:vint body           crc = CRC-32 of size:vint and body;
//                                               size = length of body
//   body    := type:vint flags:vint [extra-size:vint if flags & 1] [data-size:vint if flags & 2]
//              fields-of-type extra-area        extra-area = the last extra-size bytes of body
//              followed by data-size bytes of data after the header
//   flags   := 1 extra area, 2 data area, 8 data goes on from the previous volume,
//              0x10 data goes on in the next volume
//   type 1 (main): archive-flags:vint (1 volume, 2 volume number follows) [volume:vint]
//   type 2 (file), 3 (service): file-flags:vint (1 folder, 2 mtime, 4 crc, 8 size unknown)
//              unpacked-size:vint attributes:vint [mtime:u32] [data-crc:u32]
//              compression:vint host:vint name-length:vint name (UTF-8, '/')
//              compression: bits 0-5 version, 6 solid, 7-9 method (0 stored ... 5 best);
//              the service header named "CMT" holds the archive's comment as its data
//   type 4: the headers after it are encrypted; type 5 (end): end-flags:vint (1 not last volume)
//   extra-area := { record-size:vint record-type:vint record-data }   record-size counts from
//              record-type; in a file header: type 1 encryption, type 2 hash = kind:vint (0 is
//              BLAKE2sp) hash:32 bytes; type 3 times = flags:vint (1 Unix u32, else Windows
//              u64 in 100 ns since 1601; 2 mtime present) [mtime] ...
// For a file split between volumes only the last part's data-crc and hash are of the unpacked
// data (the other parts' are of their packed data): the last part's are kept.
#include "archive/rar/rar5_checks.h"

#include <algorithm>
#include <cstdio>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/crc.h"
#include "archive/decoding/le_cursor.h"
#include "archive/rar/blake2sp_check.h"
#include "archive/rar/rar_volumes.h"

namespace archive::rar {
namespace {

constexpr std::uint8_t signature[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
constexpr std::size_t most_sfx_bytes = 1u << 20;
constexpr std::uint64_t largest_header = 2u << 20;

// Reads numbers from a span through the kit's cursor; every read past the end, and a vint
// longer than ten bytes, makes it bad and gives 0.
struct field_reader {
    decoding::le_cursor in;
    explicit field_reader(std::span<const std::uint8_t> bytes) : in(bytes) {}
    std::size_t at() const { return in.position(); }
    bool bad() const { return in.failed(); }

    std::uint64_t vint() {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 70; shift += 7) {
            if (!in.has(1)) break;
            const std::uint8_t byte = in.u8();
            if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
        in.fail();
        return 0;
    }
    std::uint32_t u32() { return in.u32(); }
    std::span<const std::uint8_t> take(std::uint64_t count) { return in.take(count); }
};

std::string normalized(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

// The hash and encryption records of a file header's extra area.
void read_file_extra(std::span<const std::uint8_t> extra, rar5_file& file) {
    field_reader records{extra};
    while (records.at() < extra.size() && !records.bad()) {
        const std::uint64_t size = records.vint();
        field_reader record{records.take(size)};
        if (records.bad()) return;
        const std::uint64_t type = record.vint();
        if (type == 1) file.encrypted = true;
        if (type == 5) file.redirection = record.vint();
        if (type == 2 && record.vint() == 0) {
            const auto hash = record.take(32);
            if (!record.bad()) {
                std::array<std::uint8_t, 32> value;
                std::copy(hash.begin(), hash.end(), value.begin());
                file.blake2sp = value;
            }
        }
        if (type == 3) {
            // The file's times; the modification time first when there.
            const std::uint64_t flags = record.vint();
            if (!(flags & 2)) continue;
            if (flags & 1) {
                const std::uint32_t seconds = record.u32();
                if (!record.bad()) file.mtime = seconds;
            } else {
                const std::uint64_t low = record.u32();
                const std::uint64_t ticks = low | std::uint64_t{record.u32()} << 32;
                // 100 ns steps since 1601; 11,644,473,600 s before 1970.
                const std::uint64_t since_1601 = ticks / 10000000;
                if (!record.bad() && since_1601 >= 11644473600ull &&
                    since_1601 - 11644473600ull <= 0xFFFFFFFFull)
                    file.mtime = static_cast<std::uint32_t>(since_1601 - 11644473600ull);
            }
        }
    }
}

struct volume_walk {
    bool rar5 = false;
    bool goes_on = false;  // a file continues in the next volume, or the end header says so
    // What is wrong with the way the headers end: empty after the end header, or where the
    // headers that follow are encrypted.
    std::string ending_problem;
    std::optional<std::string> comment;  // of a stored "CMT" service header
    bool encrypted = false;              // the headers after some point are encrypted
};

// Where a volume's headers stop. RAR writes the end header unless told not to, so stopping
// anywhere else is a cut or damage (or, between headers, an archive made without it).
enum class headers_stop {
    end_header,
    encrypted,
    between_headers,
    inside_header,
    inside_data,
    damaged
};

std::string stop_problem(headers_stop stop, const std::string& volume, std::uint64_t at) {
    switch (stop) {
        case headers_stop::end_header:
        case headers_stop::encrypted:
            return {};
        case headers_stop::between_headers:
            return volume +
                   " ends without an end-of-archive block: it is cut short, or was made without "
                   "one";
        case headers_stop::inside_header:
            return volume + " is cut short: it ends inside a block header";
        case headers_stop::inside_data:
            return volume + " is cut short inside a member's data";
        case headers_stop::damaged:
            break;
    }
    return "damaged block header in " + volume + " at offset " + std::to_string(at);
}

// Where the signature ends, searched for in the first most_sfx_bytes (a self-extracting
// archive's program comes first), a window at a time.
std::optional<std::uint64_t> after_signature(const decoding::archive_input& input) {
    std::array<std::uint8_t, sizeof signature> start{};
    const auto got_start = input.read_at(0, start);
    if (got_start && *got_start == start.size() &&
        std::equal(start.begin(), start.end(), signature))
        return sizeof signature;
    constexpr std::size_t window = 64 * 1024;
    std::vector<std::uint8_t> bytes(window + sizeof signature);
    for (std::uint64_t from = 0; from < most_sfx_bytes; from += window) {
        const auto got = input.read_at(from, bytes);
        if (!got || *got < sizeof signature) return std::nullopt;
        const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(*got);
        const auto found =
            std::search(bytes.begin(), end, std::begin(signature), std::end(signature));
        if (found != end)
            return from + static_cast<std::uint64_t>(found - bytes.begin()) + sizeof signature;
        if (*got < bytes.size()) return std::nullopt;
    }
    return std::nullopt;
}

// Walks one volume's headers, adding its files (or the parts that end a split file) to `files`.
// Only header bytes are read: each data area is stepped over by its size.
volume_walk walk_volume(const decoding::archive_input& input, const std::string& volume,
                        std::size_t index, std::vector<rar5_file>& files,
                        std::optional<rar5_file>& split) {
    volume_walk walk;
    const auto first_header = after_signature(input);
    if (!first_header) return walk;
    walk.rar5 = true;
    std::vector<std::uint8_t> body_bytes;
    headers_stop stop = headers_stop::between_headers;
    std::uint64_t at = *first_header;
    for (; at < input.size(); stop = headers_stop::between_headers) {
        stop = headers_stop::damaged;  // unless found otherwise below
        // crc:u32 and a size vint of at most 3 bytes (headers are at most 2 MiB).
        std::array<std::uint8_t, 7> start{};
        const auto got = input.read_at(at, start);
        if (!got) break;
        field_reader head{std::span<const std::uint8_t>(start).first(*got)};
        const std::uint32_t crc = head.u32();
        const std::size_t size_at = head.at();
        const std::uint64_t body_size = head.vint();
        if (head.bad() && *got < start.size()) stop = headers_stop::inside_header;
        if (head.bad() || body_size > largest_header) break;
        const std::uint64_t body_at = at + head.at();
        body_bytes.assign(start.begin() + static_cast<std::ptrdiff_t>(size_at),
                          start.begin() + static_cast<std::ptrdiff_t>(head.at()));
        const std::size_t size_bytes = body_bytes.size();
        body_bytes.resize(size_bytes + static_cast<std::size_t>(body_size));
        const auto body_got =
            input.read_at(body_at, std::span<std::uint8_t>(body_bytes).subspan(size_bytes));
        if (body_got && *body_got < body_size) stop = headers_stop::inside_header;
        if (!body_got || *body_got < body_size) break;
        if (archive::decoding::crc32_update(0, body_bytes) != crc) break;
        field_reader body{std::span<const std::uint8_t>(body_bytes).subspan(size_bytes)};
        const std::uint64_t type = body.vint();
        const std::uint64_t flags = body.vint();
        const std::uint64_t extra_size = (flags & 1) ? body.vint() : 0;
        const std::uint64_t data_size = (flags & 2) ? body.vint() : 0;
        if (body.bad() || extra_size > body_size) break;
        if (type == 2 || type == 3) {
            rar5_file file;
            const std::uint64_t file_flags = body.vint();
            const std::uint64_t unpacked_size = body.vint();
            file.attributes = body.vint();
            if (file_flags & 2) file.mtime = body.u32();
            std::optional<std::uint32_t> data_crc;
            if (file_flags & 4) data_crc = body.u32();
            file.compression = body.vint();
            file.host = body.vint();
            const auto name = body.take(body.vint());
            if (body.bad()) break;
            file.name.assign(name.begin(), name.end());
            if (type == 3) {
                // A service header: the archive's comment, stored, is kept (at most 64 KB).
                const std::uint64_t header_end = body_at + body_size;
                if (file.name == "CMT" && (file.compression >> 7 & 7) == 0 && !(flags & 0x18) &&
                    data_size <= 65536 && data_size <= input.size() - header_end) {
                    std::string text(static_cast<std::size_t>(data_size), '\0');
                    const auto read = input.read_at(
                        header_end,
                        std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
                    if (read && *read == text.size()) walk.comment = text;
                }
            } else {
                file.directory = (file_flags & 1) != 0;
                if (!(file_flags & 8)) file.size = unpacked_size;
                file.packed_size = data_size;
                file.parts.push_back({index, body_at + body_size, data_size,
                                      (flags & 0x10) ? data_crc : std::nullopt});
                file.crc = data_crc;
                read_file_extra(
                    body.in.bytes().subspan(static_cast<std::size_t>(body_size - extra_size)),
                    file);
                if ((flags & 8) && split) {
                    // A later part: its name is the first part's, its checks are kept if last.
                    split->crc = file.crc;
                    split->blake2sp = file.blake2sp;
                    split->packed_size += file.packed_size;
                    split->parts.push_back(file.parts.front());
                    file = *split;
                } else if (flags & 8) {
                    file.starts_before = true;
                }
                split.reset();
                if (flags & 0x10)
                    split = file;
                else
                    files.push_back(file);
            }
        } else if (type == 4) {
            // Encrypted headers: nothing more can be read without the password.
            stop = headers_stop::encrypted;
            walk.encrypted = true;
            break;
        } else if (type == 5) {
            walk.goes_on = (body.vint() & 1) != 0;
            stop = headers_stop::end_header;
            break;
        }
        const std::uint64_t header_end = body_at + body_size;
        if (data_size > input.size() - header_end) {
            stop = headers_stop::inside_data;
            break;
        }
        at = header_end + data_size;
    }
    walk.ending_problem = stop_problem(stop, volume, at);
    if (split) walk.goes_on = true;
    return walk;
}

}  // namespace

std::optional<std::uint64_t> rar5_archive_flags(std::span<const std::uint8_t> header) {
    field_reader head{header};
    const std::uint32_t crc = head.u32();
    const std::size_t size_at = head.at();
    const std::uint64_t body_size = head.vint();
    if (head.bad() || body_size == 0 || body_size > largest_header) return std::nullopt;
    const std::size_t body_at = head.at();
    const auto body_bytes = head.take(body_size);
    if (head.bad() || archive::decoding::crc32_update(
                          0, header.subspan(size_at, body_at - size_at + body_bytes.size())) != crc)
        return std::nullopt;
    field_reader body{body_bytes};
    const std::uint64_t type = body.vint();
    const std::uint64_t flags = body.vint();
    if (flags & 1) body.vint();
    if (flags & 2) body.vint();
    const std::uint64_t archive_flags = body.vint();
    if (body.bad() || type != 1) return std::nullopt;
    return archive_flags;
}

rar5_checks rar5_checks::read(const std::vector<std::filesystem::path>& volumes) {
    std::vector<std::unique_ptr<decoding::file_input>> opened;
    std::vector<const decoding::archive_input*> inputs;
    for (const auto& volume : volumes) {
        opened.push_back(decoding::file_input::open(volume).value_or(nullptr));
        if (!opened.back()) break;
        inputs.push_back(opened.back().get());
    }
    return read(inputs, volumes);
}

rar5_checks rar5_checks::read(const std::vector<const decoding::archive_input*>& inputs,
                              const std::vector<std::filesystem::path>& volumes) {
    rar5_checks checks;
    std::optional<rar5_file> split;
    for (std::size_t i = 0; i < inputs.size() && i < volumes.size(); ++i) {
        const volume_walk walk =
            walk_volume(*inputs[i], volumes[i].filename().string(), i, checks.files_, split);
        if (i == 0) checks.rar5_ = walk.rar5;
        if (!walk.rar5) {
            // A later volume without the signature: the file going on into it ends with the
            // parts before.
            if (i > 0 && checks.ending_problem_.empty())
                checks.ending_problem_ =
                    volumes[i].filename().string() + " is not a RAR 5 volume: it is damaged";
            if (i > 0 && split) checks.files_.push_back(*split);
            split.reset();
            break;
        }
        if (checks.ending_problem_.empty()) checks.ending_problem_ = walk.ending_problem;
        if (i == 0 && walk.comment) checks.comment_ = walk.comment;
        if (walk.encrypted) checks.headers_encrypted_ = true;
        if (i + 1 == volumes.size() && walk.goes_on) {
            checks.missing_volume_ = next_rar_volume(volumes[i]).filename().string();
            if (split) checks.cut_member_ = split->name;
        }
    }
    for (std::size_t i = 0; i < checks.files_.size(); ++i)
        checks.by_name_[normalized(checks.files_[i].name)].push_back(i);
    return checks;
}

const rar5_file* rar5_checks::next_named(const std::string& utf8_name) const {
    const auto found = by_name_.find(normalized(utf8_name));
    if (found == by_name_.end() || found->second.empty()) return nullptr;
    return &files_[found->second.front()];
}

std::unique_ptr<member_check> rar5_checks::check_for(const std::string& utf8_name) {
    auto found = by_name_.find(normalized(utf8_name));
    if (found == by_name_.end() || found->second.empty())
        return failing_member_check("not checked: no RAR 5 header of ours names it");
    const rar5_file& file = files_[found->second.front()];
    found->second.pop_front();
    if (file.directory || file.encrypted) return nullptr;
    if (file.crc) return crc32_member_check(*file.crc);
    if (file.blake2sp) return blake2sp_member_check(*file.blake2sp);
    return nullptr;
}

}  // namespace archive::rar
