// The disk image readers "2" (IMG: a raw FAT disk, or an HD-COPY compressed one) and "1"
// (DDI): the image is unwrapped where needed and read by the FAT reader.
#include <algorithm>

#include "machine/extractors/disk_wrappers.h"
#include "machine/extractors/extraction.h"
#include "machine/extractors/fat_image.h"
#include "machine/extractors/mapped_file.h"

namespace extractors {
namespace {

// Hands members on to the tool's output and, every so many bytes, lets the host take back the
// pages of the mapped disk read so far: a raw disk of any size is read with bounded memory.
class releasing_output final : public member_output {
  public:
    releasing_output(member_output& output, const mapped_file& file)
        : output_(output), file_(file) {}
    void set_name_encoding(name_encoding encoding) override { output_.set_name_encoding(encoding); }
    void set_member_time(std::int64_t seconds) override { output_.set_member_time(seconds); }
    void make_directory(std::string_view name) override { output_.make_directory(name); }
    bool open_member(std::string_view name, std::uint64_t declared_size) override {
        return output_.open_member(name, declared_size);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        // Only the stretch of the disk the files were written from is given back: the walk
        // over the page tables of the whole mapping costs more than the pages it frees.
        const auto* from = bytes.data();
        if (!bytes.empty()) {
            low_ = since_release_ ? std::min(low_, from) : from;
            high_ = since_release_ ? std::max(high_, from + bytes.size()) : from + bytes.size();
        }
        const bool written = output_.write_member(bytes);
        since_release_ += bytes.size();
        if (since_release_ >= release_every) {
            file_.release_resident({low_, high_});
            since_release_ = 0;
        }
        return written;
    }
    void close_member(bool good) override { output_.close_member(good); }

  private:
    static constexpr std::uint64_t release_every = std::uint64_t{8} << 20;
    member_output& output_;
    const mapped_file& file_;
    std::uint64_t since_release_ = 0;
    const std::uint8_t* low_ = nullptr;  // the stretch written from since the last release
    const std::uint8_t* high_ = nullptr;
};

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
    releasing_output releasing(output, *file);
    extract_fat_image(raw_disk{bytes, {}}, releasing, report);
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
