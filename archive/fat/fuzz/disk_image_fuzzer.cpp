// libFuzzer target for the disk readers: any bytes are tried as a raw FAT disk (in memory, and
// read piece by piece as a disk file is), a DDI image and an HD-COPY image, each read to the
// end into an output that checks names and declared sizes and writes nothing.
#include <cstddef>
#include <cstdint>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/test_outputs.h"
#include "archive/fat/disk_wrappers.h"
#include "archive/fat/fat_image.h"
#include "archive/fuzz/silent_report.h"
#include "archive/output/member_names.h"

namespace {

using namespace archive;
using namespace archive::fat;

// The kit's discarding output behind the name check the host output makes; a refused name
// takes no bytes, and passing a member's declared size is a fault of the reader.
class checking_output final : public member_output {
  public:
    void make_directory(std::string_view name) override {
        if (archive::output::safe_member_path(name).refusal.empty()) output_.make_directory(name);
    }
    bool open_member(std::string_view name, std::uint64_t declared) override {
        open_ = archive::output::safe_member_path(name).refusal.empty() &&
                output_.open_member(name, declared);
        return open_;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        if (!open_) return false;
        const bool taken = output_.write_member(bytes);
        if (output_.overran_declared_size) __builtin_trap();
        return taken;
    }
    void close_member(bool good) override {
        if (open_) output_.close_member(good);
        open_ = false;
    }

  private:
    decoding::discarding_output output_;
    bool open_ = false;
};

// The bytes as the reader sees a disk file: through read_at alone, never in memory whole.
class file_like_input final : public decoding::archive_input {
  public:
    explicit file_like_input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override {
        return bytes_.read_at(offset, out);
    }

  private:
    decoding::memory_input bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    checking_output output;
    silent_report report;
    archive::fat::extract_fat_image(archive::fat::raw_disk{bytes, {}}, output, report);
    archive::fat::extract_fat_image(file_like_input(bytes), output, report);
    for (const unwrap_result& unwrapped : {unwrap_ddi(bytes), unwrap_hd_copy(bytes)}) {
        if (unwrapped.disk) archive::fat::extract_fat_image(unwrapped.disk->view(), output, report);
    }
    return 0;
}
