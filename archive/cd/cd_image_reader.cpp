// CD-ROM images: an ISO 9660 file system (its Joliet and Rock Ridge names too) or a High Sierra
// one, in an image of its 2,048-byte sectors (.ISO) or in a raw dump of 2,352-byte sectors
// (.BIN). Both file systems are read by our own readers (iso9660.cpp, high_sierra.cpp) through
// a view of the image's user data, read from the file a few sectors at a time (never the whole
// image in memory).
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
// The EDC and ECC are not checked: the file system's own structure is what the readers check,
// and a dump's reader had the drive correct what it could.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/cd/high_sierra.h"
#include "archive/cd/iso9660.h"
#include "archive/decoding/archive_input.h"
#include "archive/decoding/result.h"

namespace archive::cd {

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

// The file system in the image's user data from `first` on.
void read_file_system(const decoding::archive_input& file, std::uint64_t first, bool raw,
                      member_output& output, extraction_report& report) {
    const cd::user_data image(file, first, raw);
    std::uint8_t descriptor[15] = {};
    const auto got = image.read_at(descriptor_sector * user_bytes, descriptor);
    if (got && *got == sizeof descriptor && high_sierra_descriptor_at(descriptor, 0)) {
        cd::read_high_sierra(image, output, report);
        return;
    }
    cd::read_iso9660(image, output, report);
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

decoding::result<cue_track> first_data_track(std::string_view sheet) {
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
                return decoding::unsupported("tracks of " + mode + " are not supported");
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
                return *track;
            }
        }
    }
    return decoding::damaged(track ? "the CUE sheet gives its data track no INDEX 01"
                                   : "the CUE sheet names no data track");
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
    const auto track = first_data_track(text);
    if (!track.ok()) {
        report.archive_failed(track.message());
        return;
    }
    const auto image_path = file_of_sheet(request.source, track->file);
    const auto image = decoding::file_input::open(image_path);
    if (!image.ok()) {
        report.archive_failed("the image the CUE sheet names is missing: " + image.message());
        return;
    }
    report.note("Image: " + image_path.filename().string());
    read_file_system(**image, track->first, track->raw, output, report);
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
