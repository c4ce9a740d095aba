// HD-COPY compressed images. Byte grammar:
//   plain:    last-cylinder:1 sectors-per-track:1 map:2x82 (one byte per track, 1 = present,
//             in the order cylinder 0 head 0, cylinder 0 head 1, ...), data from offset 166
//   extended: FF 18 ... last-cylinder:1 at 0x0E, sectors-per-track:1 at 0x0F, map:2x84 at
//             0x10, data after the map
//   each present track: length:2 (little endian, counting the escape byte) escape:1 then
//   bytes where "escape value count" stands for count copies of value; a track decodes to
//   sectors-per-track x 512 bytes; absent tracks are zeros.
// No signature: recognised when sectors per track is 8-40, the last cylinder 37-83, every map
// byte 0 or 1 and the first two 1.
#include <algorithm>
#include <cstring>

#include "archive/decoding/le_cursor.h"
#include "archive/fat/disk_wrappers.h"

namespace archive::fat {
namespace {

struct hd_copy_header {
    std::uint32_t cylinders = 0, sectors = 0;
    std::size_t map = 0, map_entries = 0, data = 0;
};

std::optional<hd_copy_header> header_of(std::span<const std::uint8_t> b) {
    hd_copy_header h;
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0x18) {
        if (b.size() < 0x10 + 168) return std::nullopt;
        h.cylinders = b[0x0E] + 1u;
        h.sectors = b[0x0F];
        h.map = 0x10;
        h.map_entries = 168;
    } else {
        if (b.size() < 166) return std::nullopt;
        h.cylinders = b[0] + 1u;
        h.sectors = b[1];
        h.map = 2;
        h.map_entries = 164;
    }
    h.data = h.map + h.map_entries;
    if (h.sectors < 8 || h.sectors > 40 || h.cylinders < 38 || h.cylinders > 84)
        return std::nullopt;
    if (b[h.map] != 1 || b[h.map + 1] != 1) return std::nullopt;
    for (std::size_t i = 0; i < h.map_entries; ++i)
        if (b[h.map + i] > 1) return std::nullopt;
    return h;
}

// Decodes one track's bytes (after its length: the escape byte, then literal bytes and
// "escape value count" runs) into out, which it must fill exactly; the damage found, if any.
std::string decode_track(std::span<const std::uint8_t> track, std::span<std::uint8_t> out) {
    const std::uint8_t escape = track[0];
    std::size_t filled = 0;
    for (std::size_t i = 1; i < track.size();) {
        if (track[i] == escape) {
            if (i + 2 >= track.size()) return "damaged run";
            const std::uint8_t value = track[i + 1];
            const std::size_t count = track[i + 2];
            if (count > out.size() - filled) return "track longer than its sectors";
            std::memset(out.data() + filled, value, count);
            filled += count;
            i += 3;
        } else {
            if (filled == out.size()) return "track longer than its sectors";
            out[filled++] = track[i++];
        }
    }
    return filled == out.size() ? "" : "track shorter than its sectors";
}

}  // namespace

bool looks_like_hd_copy(std::span<const std::uint8_t> bytes) {
    return header_of(bytes).has_value();
}

unwrap_result unwrap_hd_copy(std::span<const std::uint8_t> b) {
    unwrap_result result;
    const auto h = header_of(b);
    if (!h) {
        result.problem = "not an HD-COPY image";
        return result;
    }
    const std::uint64_t track_bytes = std::uint64_t{h->sectors} * disk_sector_size;
    const std::uint32_t tracks = std::min<std::uint32_t>(h->cylinders * 2, h->map_entries);
    unwrapped_disk disk;
    disk.bytes.assign(track_bytes * h->cylinders * 2, 0);
    std::size_t at = h->data;
    for (std::uint32_t t = 0; t < tracks; ++t) {
        if (b[h->map + t] == 0) continue;
        const std::span<std::uint8_t> out(disk.bytes.data() + t * track_bytes, track_bytes);
        std::string damage = "cut short";
        if (at + 3 <= b.size()) {
            const std::size_t length = decoding::le_cursor(b).u16_at(at);
            const std::size_t end = at + 2 + length;
            if (length != 0 && end <= b.size())
                damage = decode_track(b.subspan(at + 2, length), out);
            at = std::min(end, b.size());
        }
        if (damage.empty()) continue;
        disk.mark_lost(t * track_bytes, track_bytes);
        if (result.problem.empty())
            result.problem = "HD-COPY track at cylinder " + std::to_string(t / 2) + " head " +
                             std::to_string(t % 2) + ": " + damage;
    }
    result.disk = std::move(disk);
    return result;
}

}  // namespace archive::fat
