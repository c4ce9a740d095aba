// The disk image readers "2" (IMG: a raw FAT disk, an HD-COPY compressed one, or a TeleDisk,
// ImageDisk or CopyQM image, whatever its extension) and "1" (DDI): a raw disk is read through
// the file, a wrapped one unwrapped into memory, and either is read by the FAT reader.
#include <algorithm>
#include <string>
#include <vector>

#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"
#include "archive/fat/disk_wrappers.h"
#include "archive/fat/fat_image.h"
#include "archive/mapped_file.h"

namespace archive::fat {
namespace {

// `image` names the image and its version, as its header states them.
void extract_unwrapped(const unwrap_result& unwrapped, member_output& output,
                       extraction_report& report, const std::string& image) {
    for (const std::string& note : unwrapped.notes) report.note(note);
    if (!unwrapped.disk) {
        report.archive_damaged(unwrapped.problem);
        return;
    }
    // Lost tracks make their files fail one by one; the disk as a whole is reported once.
    if (!unwrapped.problem.empty()) report.archive_damaged(unwrapped.problem);
    extract_fat_image(unwrapped.disk->view(), output, report, image);
}

// A track-by-track floppy image: a disk that holds no FAT (a CP/M or a boot-only floppy) is
// said to be so.
void extract_floppy(const unwrap_result& unwrapped, member_output& output,
                    extraction_report& report, const std::string& image) {
    if (unwrapped.disk && !fat_geometry_of(unwrapped.disk->bytes)) {
        for (const std::string& note : unwrapped.notes) report.note(note);
        if (!unwrapped.problem.empty()) report.archive_damaged(unwrapped.problem);
        report.archive_failed("not a DOS disk: no FAT boot sector");
        return;
    }
    extract_unwrapped(unwrapped, output, report, image);
}

// The version a TeleDisk header keeps in its fifth byte (21: 2.1), and the one an ImageDisk
// header line starts with ("IMD 1.18: 4/01/2027 ...").
std::string td0_name(std::span<const std::uint8_t> bytes) {
    return "TeleDisk " + std::to_string(bytes[4] / 10) + "." + std::to_string(bytes[4] % 10);
}
std::string imd_name(std::span<const std::uint8_t> bytes) {
    std::string version;
    for (std::size_t at = 4; at < std::min<std::size_t>(bytes.size(), 16); ++at) {
        const char c = static_cast<char>(bytes[at]);
        if (!(c == '.' || (c >= '0' && c <= '9'))) break;
        version += c;
    }
    return version.empty() ? "ImageDisk" : "ImageDisk " + version;
}
std::string ddi_name(std::span<const std::uint8_t> bytes) {
    return bytes[0] == 'M' ? "DiskDupe 5" : "DiskDupe 7";
}

// The source opened for pread when it is a raw FAT disk (its first bytes say so); nothing when
// it is not, or cannot be read (then the whole file is read as the other formats' is, and
// what fails there is reported).
std::unique_ptr<decoding::file_input> raw_fat_disk(const std::filesystem::path& source) {
    auto input = decoding::file_input::open(source).value_or(nullptr);
    if (!input) return nullptr;
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(input->size(), fat_head_size)));
    const auto got = input->read_at(0, head);
    if (!got || *got != head.size() || !fat_geometry_of(head, input->size())) return nullptr;
    return input;
}

}  // namespace

void extract_img(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    if (const auto disk = raw_fat_disk(request.source)) {
        extract_fat_image(*disk, output, report);
        return;
    }
    const auto file = map_archive(request.source, report);
    if (!file) return;
    const auto bytes = file->bytes();
    if (looks_like_td0(bytes)) {
        extract_floppy(unwrap_td0(bytes), output, report, td0_name(bytes));
        return;
    }
    if (looks_like_imd(bytes)) {
        extract_floppy(unwrap_imd(bytes), output, report, imd_name(bytes));
        return;
    }
    if (looks_like_cqm(bytes)) {
        extract_floppy(unwrap_cqm(bytes), output, report, "CopyQM");
        return;
    }
    if (looks_like_hd_copy(bytes)) {
        report.note("HD-COPY image");
        extract_unwrapped(unwrap_hd_copy(bytes), output, report, "HD-COPY");
        return;
    }
    if (looks_like_ddi(bytes)) {
        report.note("DDI image");
        extract_unwrapped(unwrap_ddi(bytes), output, report, ddi_name(bytes));
        return;
    }
    extract_fat_image(raw_disk{bytes, {}}, output, report);
}

void extract_ddi(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto file = map_archive(request.source, report);
    if (!file) return;
    const auto bytes = file->bytes();
    if (!looks_like_ddi(bytes)) {
        // A raw disk saved under a .DDI name is still read.
        if (fat_geometry_of(bytes)) {
            extract_fat_image(raw_disk{bytes, {}}, output, report);
            return;
        }
        report.archive_failed("not a DDI image (no DiskDupe header)");
        return;
    }
    extract_unwrapped(unwrap_ddi(bytes), output, report, ddi_name(bytes));
}

}  // namespace archive::fat
