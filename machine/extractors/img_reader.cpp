// The disk image readers "2" (IMG: a raw FAT disk, or an HD-COPY compressed one) and "1"
// (DDI): the image is unwrapped where needed and read by the FAT reader.
#include "machine/extractors/disk_wrappers.h"
#include "machine/extractors/extraction.h"
#include "machine/extractors/fat_image.h"
#include "machine/extractors/mapped_file.h"

namespace extractors {
namespace {

void extract_unwrapped(const unwrap_result& unwrapped, member_output& output,
                       extraction_report& report) {
    if (!unwrapped.disk) {
        report.archive_failed(unwrapped.problem);
        return;
    }
    // Lost tracks make their files fail one by one; the disk as a whole is reported once.
    if (!unwrapped.problem.empty()) report.archive_failed(unwrapped.problem);
    extract_fat_image(unwrapped.disk->view(), output, report);
}

}  // namespace

void extract_img(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto file = map_archive(request.source, report);
    if (!file) return;
    const auto bytes = file->bytes();
    const bool raw_fat_disk = fat_geometry_of(bytes).has_value();
    if (!raw_fat_disk && looks_like_hd_copy(bytes)) {
        report.note("HD-COPY image");
        extract_unwrapped(unwrap_hd_copy(bytes), output, report);
        return;
    }
    if (!raw_fat_disk && looks_like_ddi(bytes)) {
        report.note("DDI image");
        extract_unwrapped(unwrap_ddi(bytes), output, report);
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
    extract_unwrapped(unwrap_ddi(bytes), output, report);
}

}  // namespace extractors
