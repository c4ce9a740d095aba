// libFuzzer target for the disk readers: any bytes are tried as a raw FAT disk, a DDI image
// and an HD-COPY image, each read to the end into an output that writes nothing.
#include <cstddef>
#include <cstdint>

#include "machine/extractors/disk_wrappers.h"
#include "machine/extractors/fat_image.h"
#include "machine/extractors/fuzz/silent_report.h"
#include "machine/extractors/member_names.h"

namespace {

using namespace extractors;

// Checks what a real output checks (names, declared sizes) and keeps nothing.
class discarding_output final : public member_output {
  public:
    void make_directory(std::string_view name) override { (void)safe_member_path(name); }
    bool open_member(std::string_view name, std::uint64_t declared) override {
        open_ = safe_member_path(name).refusal.empty();
        declared_ = declared;
        written_ = 0;
        return open_;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        if (!open_ || written_ + bytes.size() > declared_) return false;
        for (std::uint8_t byte : bytes) checksum_ ^= byte;
        written_ += bytes.size();
        return true;
    }
    void close_member(bool) override { open_ = false; }

  private:
    bool open_ = false;
    std::uint64_t declared_ = 0, written_ = 0;
    std::uint8_t checksum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    discarding_output output;
    silent_report report;
    extract_fat_image(raw_disk{bytes, {}}, output, report);
    for (const unwrap_result& unwrapped : {unwrap_ddi(bytes), unwrap_hd_copy(bytes)}) {
        if (unwrapped.disk) extract_fat_image(unwrapped.disk->view(), output, report);
    }
    return 0;
}
