// CD-ROM images: an ISO 9660 file system (its Joliet and Rock Ridge names too) or a High Sierra
// one, in an image of its 2,048-byte sectors (.ISO) or in a raw dump of 2,352-byte sectors
// (.BIN). libarchive reads ISO 9660 through a view of the image's user data, which is read from
// the file a few sectors at a time (never the whole image in memory); High Sierra is read by
// our own reader (high_sierra.cpp).
//
//   ISO image    sector n at n * 2048; the volume descriptors from sector 16 on:
//                  type (1 byte, 1 primary, 2 supplementary, FF the set's end) "CD001" version 1
//   raw sector   2,352 bytes:
//                  sync     00 FF FF FF FF FF FF FF FF FF FF 00
//                  header   minute second frame (BCD, the sector's address + 2 seconds) mode
//                  mode 1   2,048 bytes of user data, EDC (4), zeros (8), ECC (276)
//                  mode 2   form 1: subheader (8), 2,048 bytes of user data, EDC (4), ECC (276)
//   raw dump     the sectors one after another from the data track's first (a dump of a CD
//                whose first track is data); the ISO file system in their user data
//   CUE sheet    text lines naming the image file and its tracks, keywords in any case:
//                  FILE "NAME" BINARY            (the name may also stand unquoted)
//                  TRACK nn MODE1/2048 | MODE1/2352 | MODE2/2352 | AUDIO ...
//                  INDEX 01 mm:ss:ff             where the track starts in its FILE, 75 frames
//                                                (sectors) a second
//                and REM, CATALOG, TITLE, PERFORMER ... lines; the first data track is read,
//                from the file of that name in the sheet's own folder
// The EDC and ECC are not checked: the file system's own structure is what libarchive checks,
// and a dump's reader had the drive correct what it could.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/cd/high_sierra.h"
#include "archive/decoding/archive_input.h"
#include "archive/libarchive_entries.h"

namespace archive::cd {

using namespace libarchive_api;
namespace {

using bytes = std::span<const std::uint8_t>;

constexpr std::uint64_t user_bytes = 2048;
constexpr std::uint64_t raw_bytes = 2352;
constexpr std::uint64_t descriptor_sector = 16;
constexpr std::uint8_t sync_pattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

bool has_sync(bytes file, std::uint64_t at) {
    return file.size() >= at + raw_bytes &&
           std::memcmp(file.data() + at, sync_pattern, sizeof sync_pattern) == 0;
}

// Where a raw sector's user data starts: after the header (mode 1) or the subheader too.
std::uint64_t user_data_offset(std::uint8_t mode) {
    return mode == 2 ? 24 : 16;
}

// A volume descriptor of ISO 9660 at `at`: its type, "CD001" and version 1.
bool iso_descriptor_at(bytes file, std::uint64_t at) {
    if (file.size() < at + 7) return false;
    const std::uint8_t type = file[at];
    return (type <= 3 || type == 0xFF) && std::memcmp(file.data() + at + 1, "CD001", 5) == 0 &&
           file[at + 6] == 1;
}

using cd::high_sierra_descriptor_at;

// The image's sectors as libarchive sees them: the user data of each, one after another.
class sector_view {
  public:
    // raw: 2,352-byte sectors from `first` on; otherwise 2,048-byte ones.
    sector_view(const decoding::archive_input& file, std::uint64_t first, bool raw)
        : file_(file), first_(first), raw_(raw) {
        const std::uint64_t sectors =
            (file.size() - std::min(first, file.size())) / (raw ? raw_bytes : user_bytes);
        size_ = raw ? sectors * user_bytes : file.size() - std::min(first, file.size());
    }

    // The next bytes from the position on; 0 at the end, nothing when the host cannot read.
    std::optional<bytes> read() {
        if (position_ >= size_) return bytes{};
        if (!raw_) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), size_ - position_));
            const auto got = file_.read_at(first_ + position_, {block_.data(), want});
            if (!got) return std::nullopt;
            position_ += *got;
            return bytes{block_.data(), *got};
        }
        const std::uint64_t sector = position_ / user_bytes;
        const std::uint64_t within = position_ % user_bytes;
        const std::uint64_t count = std::min<std::uint64_t>(
            block_.size() / user_bytes, (size_ - sector * user_bytes) / user_bytes);
        const auto got =
            file_.read_at(first_ + sector * raw_bytes,
                          {sectors_.data(), static_cast<std::size_t>(count * raw_bytes)});
        if (!got) return std::nullopt;
        const std::uint64_t whole = *got / raw_bytes;
        for (std::uint64_t n = 0; n < whole; ++n) {
            const std::uint8_t* sector_bytes = sectors_.data() + n * raw_bytes;
            std::memcpy(block_.data() + n * user_bytes,
                        sector_bytes + user_data_offset(sector_bytes[15]), user_bytes);
        }
        const std::uint64_t length = whole * user_bytes - std::min(within, whole * user_bytes);
        position_ += length;
        return bytes{block_.data() + within, static_cast<std::size_t>(length)};
    }

    std::uint64_t skip(std::uint64_t request) {
        const std::uint64_t skipped = std::min(request, size_ - std::min(position_, size_));
        position_ += skipped;
        return skipped;
    }

    std::int64_t seek(std::int64_t offset, int whence) {
        const std::int64_t base = whence == SEEK_SET   ? 0
                                  : whence == SEEK_CUR ? static_cast<std::int64_t>(position_)
                                                       : static_cast<std::int64_t>(size_);
        const std::int64_t to = base + offset;
        if (to < 0) return ARCHIVE_FATAL;
        position_ = static_cast<std::uint64_t>(to);
        return to;
    }

  private:
    const decoding::archive_input& file_;
    std::uint64_t first_;
    bool raw_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(32 * user_bytes);
    std::vector<std::uint8_t> sectors_ = std::vector<std::uint8_t>(raw_ ? 32 * raw_bytes : 0);
};

la_ssize_t view_read(la_archive* reader, void* handle, const void** block) {
    const auto got = static_cast<sector_view*>(handle)->read();
    if (!got) {
        archive_set_error(reader, EIO, "the image cannot be read");
        return -1;
    }
    *block = got->data();
    return static_cast<la_ssize_t>(got->size());
}

la_int64_t view_skip(la_archive*, void* handle, la_int64_t request) {
    return static_cast<la_int64_t>(
        static_cast<sector_view*>(handle)->skip(static_cast<std::uint64_t>(request)));
}

la_int64_t view_seek(la_archive*, void* handle, la_int64_t offset, int whence) {
    return static_cast<sector_view*>(handle)->seek(offset, whence);
}

void read_iso9660(sector_view& view, member_output& output, extraction_report& report) {
    utf8_names_locale locale;
    la_archive* reader = archive_read_new();
    archive_read_support_format_iso9660(reader);
    archive_read_set_callback_data(reader, &view);
    archive_read_set_read_callback(reader, view_read);
    archive_read_set_skip_callback(reader, view_skip);
    archive_read_set_seek_callback(reader, view_seek);
    if (archive_read_open1(reader) != ARCHIVE_OK) {
        report.archive_failed("not a CD-ROM image: " + libarchive_problem(reader));
        archive_read_free(reader);
        return;
    }
    // libarchive gives the root folder as an entry of its own, named ".".
    const auto root = [](archive_entry*, const std::string& name) {
        return name == "." || name == "./";
    };
    const auto dates = [](archive_entry* entry, member_header& header) {
        if (archive_entry_mtime_is_set(entry))
            header.dos_date_time = dos_date_time_of_unix(archive_entry_mtime(entry));
    };
    extract_libarchive_entries(reader, output, report, root, {}, dates);
    archive_read_free(reader);
}

// The file system in the image's user data from `first` on: High Sierra by our own reader,
// ISO 9660 by libarchive.
void read_file_system(const decoding::archive_input& file, std::uint64_t first, bool raw,
                      member_output& output, extraction_report& report) {
    const cd::user_data image(file, first, raw);
    std::uint8_t descriptor[15] = {};
    const auto got = image.read_at(descriptor_sector * user_bytes, descriptor);
    if (got && *got == sizeof descriptor && high_sierra_descriptor_at(descriptor, 0)) {
        cd::read_high_sierra(image, output, report);
        return;
    }
    sector_view view(file, first, raw);
    read_iso9660(view, output, report);
}

std::string upper(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// A CUE sheet's first data track: its file's name as written, where it starts and how.
struct cue_track {
    std::string file;
    std::uint64_t first = 0;  // its byte offset in the file
    bool raw = false;         // 2,352-byte sectors
};

std::optional<cue_track> first_data_track(std::string_view sheet, std::string& problem) {
    std::istringstream lines{std::string(sheet)};
    std::string file;
    std::optional<cue_track> track;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        keyword = upper(keyword);
        if (keyword == "FILE") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            if (!rest.empty() && rest[0] == '"') {
                const auto end = rest.find('"', 1);
                file = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            } else {
                file = rest.substr(0, rest.find_first_of(" \t\r"));
            }
        } else if (keyword == "TRACK" && !track) {
            std::string number, mode;
            words >> number >> mode;
            mode = upper(mode);
            if (mode == "MODE1/2048" || mode == "MODE1/2352" || mode == "MODE2/2352") {
                track = cue_track{file, 0, mode != "MODE1/2048"};
            } else if (mode.starts_with("MODE")) {
                problem = "tracks of " + mode + " are not supported";
                return std::nullopt;
            }
        } else if (keyword == "INDEX" && track) {
            std::string number, at;
            words >> number >> at;
            unsigned minutes = 0, seconds = 0, frames = 0;
            char colon1 = 0, colon2 = 0;
            std::istringstream msf(at);
            if (number == "01" && (msf >> minutes >> colon1 >> seconds >> colon2 >> frames) &&
                colon1 == ':' && colon2 == ':') {
                const std::uint64_t sector = (minutes * 60ull + seconds) * 75 + frames;
                track->first = sector * (track->raw ? raw_bytes : user_bytes);
                return track;
            }
        }
    }
    problem = track ? "the CUE sheet gives its data track no INDEX 01"
                    : "the CUE sheet names no data track";
    return std::nullopt;
}

// The file a CUE sheet names, in the sheet's folder (its own name alone, never a path out of
// it), in any case when no file of that very name is there.
std::filesystem::path file_of_sheet(const std::filesystem::path& sheet, std::string name) {
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::filesystem::path folder = sheet.parent_path();
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / name, error)) return folder / name;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (upper(entry.path().filename().string()) == upper(name)) return entry.path();
    }
    return folder / name;
}

}  // namespace

detection detect_cue(bytes head, std::uint64_t size) {
    if (size > 64 * 1024 || head.size() != size) return detection::none;
    for (const std::uint8_t byte : head) {
        if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') return detection::none;
    }
    const std::string text = upper(std::string(head.begin(), head.end()));
    std::istringstream words(text);
    std::string first;
    words >> first;
    static constexpr std::string_view openings[] = {
        "REM", "CATALOG", "CDTEXTFILE", "TITLE", "PERFORMER", "SONGWRITER", "FILE"};
    if (std::find(std::begin(openings), std::end(openings), first) == std::end(openings))
        return detection::none;
    const bool holds = text.find("FILE") != std::string::npos &&
                       text.find("TRACK") != std::string::npos &&
                       text.find("INDEX") != std::string::npos;
    return holds ? detection::archive : detection::none;
}

detection detect_iso(bytes head, std::uint64_t) {
    return iso_descriptor_at(head, descriptor_sector * user_bytes) ? detection::archive
                                                                   : detection::none;
}

detection detect_high_sierra(bytes head, std::uint64_t) {
    return high_sierra_descriptor_at(head, descriptor_sector * user_bytes) ? detection::archive
                                                                           : detection::none;
}

detection detect_raw_cd(bytes head, std::uint64_t) {
    if (!has_sync(head, 0)) return detection::none;
    const std::uint64_t at = descriptor_sector * raw_bytes;
    if (!has_sync(head, at)) return detection::none;
    const std::uint8_t mode = head[at + 15];
    if (mode != 1 && mode != 2) return detection::none;
    const std::uint64_t user = at + user_data_offset(mode);
    return iso_descriptor_at(head, user) || high_sierra_descriptor_at(head, user)
               ? detection::archive
               : detection::none;
}

void extract_cue_sheet(const extraction_request& request, member_output& output,
                       extraction_report& report) {
    const auto sheet = decoding::open_archive(request.source, report);
    if (!sheet) return;
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(sheet->size(), 64 * 1024)),
                     '\0');
    const auto got = sheet->read_at(0, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    if (!got) {
        report.archive_failed("the CUE sheet cannot be read");
        return;
    }
    text.resize(*got);
    std::string problem;
    const auto track = first_data_track(text, problem);
    if (!track) {
        report.archive_failed(problem);
        return;
    }
    const auto image_path = file_of_sheet(request.source, track->file);
    std::string open_problem;
    const auto image = decoding::file_input::open(image_path, open_problem);
    if (!image) {
        report.archive_failed("the image the CUE sheet names is missing: " + open_problem);
        return;
    }
    report.note("Image: " + image_path.filename().string());
    read_file_system(*image, track->first, track->raw, output, report);
}

void extract_cd_image(const extraction_request& request, member_output& output,
                      extraction_report& report) {
    const auto file = decoding::open_archive(request.source, report);
    if (!file) return;
    std::uint8_t first[16] = {};
    const auto got = file->read_at(0, first);
    const bool raw =
        got && *got == sizeof first && std::memcmp(first, sync_pattern, sizeof sync_pattern) == 0;
    read_file_system(*file, 0, raw, output, report);
}

}  // namespace archive::cd
