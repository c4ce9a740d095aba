// DiskDupe DDI images. Byte grammar (numbers little endian):
//   version 5: "MSD Image Version" ... 0x1A, a 1,280-byte (0x500) header; disk type at 21
//     (1 = 360K 40x2x9, 2 = 1.2M 80x2x15, 3 = 720K 80x2x9, 4 = 1.44M 80x2x18); track count:1
//     at 0x43; block size:2 at 0x44; from 0x48 one 5-byte entry per track, cylinder by cylinder
//     and head by head: start:3 (in blocks from the data area at 0x500) status:2. A start that
//     does not increase marks an unwritten track (read as 0xF6 bytes).
//   version 7: "IM", 8 zero bytes, disk type:1 at 10 (same codes), 9 zero bytes; at 100 a map
//     of cylinders x heads entries of 6 bytes {present, slot, 0, 0, 0, 1}; a present track's
//     data lies at slot x track length from the start of the file; absent tracks are zeros.
//   Either may be cut after the last track that holds data.
#include <cstring>

#include "archive/decoding/le_cursor.h"
#include "archive/fat/disk_wrappers.h"

namespace archive::fat {
namespace {

struct floppy_shape {
    std::uint32_t cylinders = 0, heads = 2, sectors = 0;
    std::uint64_t track_bytes() const { return std::uint64_t{sectors} * disk_sector_size; }
    std::uint64_t disk_bytes() const { return track_bytes() * cylinders * heads; }
};

std::optional<floppy_shape> shape_of_type(std::uint8_t type) {
    switch (type) {
        case 1:
            return floppy_shape{40, 2, 9};
        case 2:
            return floppy_shape{80, 2, 15};
        case 3:
            return floppy_shape{80, 2, 9};
        case 4:
            return floppy_shape{80, 2, 18};
        default:
            return std::nullopt;
    }
}

constexpr char version5_signature[] = "MSD Image Version";

bool version5(std::span<const std::uint8_t> b) {
    return b.size() >= 0x48 && std::memcmp(b.data(), version5_signature, 17) == 0;
}

bool version7(std::span<const std::uint8_t> b) {
    if (b.size() < 100 || b[0] != 'I' || b[1] != 'M') return false;
    for (int i = 2; i < 10; ++i)
        if (b[i] != 0) return false;
    for (int i = 11; i < 20; ++i)
        if (b[i] != 0) return false;
    return b[10] >= 1 && b[10] <= 4;
}

// The disk built track by track from the image: a track the image holds is copied, one it
// does not is marked lost, and the first lost one is named in the result's problem.
class track_filler {
  public:
    track_filler(std::span<const std::uint8_t> image, const floppy_shape& shape,
                 std::uint8_t unwritten_byte)
        : image_(image), shape_(shape) {
        disk_.bytes.assign(shape.disk_bytes(), unwritten_byte);
    }

    // Fills the track from the image's byte offset; no offset means the map points nowhere.
    void fill(std::uint32_t track, std::optional<std::uint64_t> from) {
        const std::uint64_t length = shape_.track_bytes();
        const std::uint64_t into = std::uint64_t{track} * length;
        if (!from || *from >= image_.size() || image_.size() - *from < length) {
            disk_.mark_lost(into, length);
            if (first_lost_.empty()) {
                first_lost_ = "cylinder " + std::to_string(track / shape_.heads) + " head " +
                              std::to_string(track % shape_.heads);
            }
            return;
        }
        std::memcpy(disk_.bytes.data() + into, image_.data() + *from, length);
    }

    unwrap_result finish() {
        unwrap_result result;
        if (!first_lost_.empty()) {
            result.problem =
                "DDI track map points past the end of the image (from " + first_lost_ + ")";
        }
        result.disk = std::move(disk_);
        return result;
    }

  private:
    std::span<const std::uint8_t> image_;
    floppy_shape shape_;
    unwrapped_disk disk_;
    std::string first_lost_;
};

unwrap_result unwrap_version5(std::span<const std::uint8_t> b) {
    unwrap_result result;
    const auto shape = shape_of_type(b[21]);
    if (!shape) {
        result.problem = "DDI image of an unknown disk type " + std::to_string(b[21]);
        return result;
    }
    decoding::le_cursor fields(b);
    const std::uint32_t block = fields.u16_at(0x44);
    const std::uint32_t listed = fields.u8_at(0x43);
    const std::uint32_t tracks = shape->cylinders * shape->heads;
    if (block == 0 || 0x48 + std::uint64_t{listed} * 5 > std::min<std::uint64_t>(b.size(), 0x500)) {
        result.problem = "damaged DDI header: track table does not fit";
        return result;
    }
    track_filler disk(b, *shape, 0xF6);
    std::uint32_t last_start = 0;
    for (std::uint32_t t = 0; t < std::min(listed, tracks); ++t) {
        const std::size_t at = 0x48 + std::size_t{t} * 5;
        const auto start = static_cast<std::uint32_t>(fields.number_at(at, 3));
        if (t > 0 && start <= last_start) continue;  // unwritten
        last_start = start;
        disk.fill(t, 0x500 + std::uint64_t{start} * block);
    }
    return disk.finish();
}

unwrap_result unwrap_version7(std::span<const std::uint8_t> b) {
    const auto shape = shape_of_type(b[10]);  // version7() admits only the known types
    const std::uint32_t tracks = shape->cylinders * shape->heads;
    if (b.size() < 100 + std::uint64_t{tracks} * 6) {
        return {std::nullopt, "damaged DDI header: track map cut short"};
    }
    track_filler disk(b, *shape, 0);
    for (std::uint32_t t = 0; t < tracks; ++t) {
        const std::size_t at = 100 + std::size_t{t} * 6;
        if (b[at] == 0) continue;
        const std::uint8_t slot = b[at + 1];
        disk.fill(t, slot == 0 ? std::nullopt
                               : std::optional<std::uint64_t>(slot * shape->track_bytes()));
    }
    return disk.finish();
}

}  // namespace

bool looks_like_ddi(std::span<const std::uint8_t> bytes) {
    return version5(bytes) || version7(bytes);
}

unwrap_result unwrap_ddi(std::span<const std::uint8_t> bytes) {
    if (version5(bytes)) return unwrap_version5(bytes);
    if (version7(bytes)) return unwrap_version7(bytes);
    return {std::nullopt, "not a DDI image (no DiskDupe header)"};
}

}  // namespace archive::fat
