// ImageDisk (IMD) images. Byte grammar:
//   image   := "IMD " version-and-date CR LF comment 0x1A track*
//   track   := mode:1 (0-5: the data rate and FM or MFM) cylinder:1 head:1 count:1 size:1
//              ids:count [cylinders:count] [heads:count] [sizes:2*count] record{count}
//              head: bit 7 a cylinder map follows, bit 6 a head map follows, bit 0 the head;
//              size: 0-6 for sectors of 128 << size bytes, 0xFF for a table of 16-bit sizes
//   record  := 00 (unavailable: no data) | 01 data:size | 02 fill:1 (size copies)
//              | 03 data | 04 fill (deleted-data mark) | 05 data | 06 fill (read with a data
//              error) | 07 data | 08 fill (deleted and with a data error)
// Tracks may come in any order, and a track's sectors in their interleave; the maps give the
// sector IDs' own cylinder and head, which the layout does not need.
#include <algorithm>

#include "archive/fat/sector_map.h"

namespace archive::fat {
namespace {

constexpr std::size_t most_tracks = 1024;  // more records than any floppy has tracks

}  // namespace

bool looks_like_imd(std::span<const std::uint8_t> b) {
    if (b.size() < 5 || b[0] != 'I' || b[1] != 'M' || b[2] != 'D' || b[3] != ' ') return false;
    // The version or the writer's name follows.
    return b[4] > ' ' && b[4] < 0x7F;
}

unwrap_result unwrap_imd(std::span<const std::uint8_t> b) {
    unwrap_result result;
    const auto searched = b.subspan(0, std::min<std::size_t>(b.size(), 1 << 20));
    const auto end_of_header = std::find(searched.begin(), searched.end(), std::uint8_t{0x1A});
    if (!looks_like_imd(b) || end_of_header == searched.end()) {
        result.problem = "damaged IMD image: its header does not end (no 0x1A in its first MB)";
        return result;
    }
    const std::size_t header_end = static_cast<std::size_t>(end_of_header - b.begin());
    const auto line_end = std::find(b.begin(), end_of_header, std::uint8_t{'\n'});
    const std::size_t line = static_cast<std::size_t>(line_end - b.begin());
    result.notes.push_back("IMD image: " + printable(b.subspan(0, line)));
    if (line < header_end) {
        // Each line of the comment is a note.
        std::size_t from = line + 1;
        while (from < header_end) {
            std::size_t to = from;
            while (to < header_end && b[to] != '\n') ++to;
            const std::string text = printable(b.subspan(from, to - from));
            if (!text.empty()) result.notes.push_back("Comment: " + text);
            from = to + 1;
        }
    }

    sector_map map;
    std::size_t at = header_end + 1;
    std::size_t deleted = 0, tracks = 0;
    std::string cut;
    auto track_name = [](unsigned c, unsigned h) {
        return "cylinder " + std::to_string(c) + " head " + std::to_string(h);
    };
    while (at < b.size() && cut.empty() && !map.too_large()) {
        if (at > floppy_image_limit) {
            cut = beyond_a_floppy;
            break;
        }
        if (++tracks > most_tracks) {
            cut = "more track records than a floppy has tracks";
            break;
        }
        if (b.size() - at < 5) {
            cut = "cut short inside a track header";
            break;
        }
        const unsigned mode = b[at], cylinder = b[at + 1], head_byte = b[at + 2];
        const unsigned count = b[at + 3], size_code = b[at + 4];
        const unsigned head = head_byte & 0x3F;
        if (mode > 5 || head > 1 || (size_code > 6 && size_code != 0xFF)) {
            cut = "damaged track header at " + track_name(cylinder, head);
            break;
        }
        at += 5;
        const std::size_t maps =
            std::size_t{count} * (1 + ((head_byte & 0x80) != 0) + ((head_byte & 0x40) != 0) +
                                  (size_code == 0xFF ? 2 : 0));
        if (b.size() - at < maps) {
            cut = "cut short in the header of " + track_name(cylinder, head);
            break;
        }
        const std::size_t ids = at;
        std::size_t sizes =
            at + count * (1 + ((head_byte & 0x80) != 0) + ((head_byte & 0x40) != 0));
        at += maps;
        for (unsigned n = 0; n < count; ++n) {
            const unsigned id = b[ids + n];
            std::uint32_t size = 128u << (size_code & 7);
            if (size_code == 0xFF) size = b[sizes + 2 * n] | (b[sizes + 2 * n + 1] << 8);
            if (size == 0 || size > 16384) {
                cut = "damaged sector size in " + track_name(cylinder, head);
                break;
            }
            if (at >= b.size()) {
                // The rest of the track's sectors are named, as lost.
                for (; n < count; ++n)
                    map.add_lost(cylinder, head, b[ids + n], size, "image cut short");
                cut = "cut short in " + track_name(cylinder, head);
                break;
            }
            const unsigned type = b[at++];
            if (type > 8) {
                cut = "unknown sector record " + std::to_string(type) + " in " +
                      track_name(cylinder, head);
                break;
            }
            if (type == 0) {
                map.add_lost(cylinder, head, id, size, "unavailable");
                continue;
            }
            const bool compressed = type % 2 == 0;
            const std::size_t stored = compressed ? 1 : size;
            if (b.size() - at < stored) {
                map.add_lost(cylinder, head, id, size, "image cut short");
                at = b.size();
                continue;
            }
            if (type >= 5) {
                map.add_lost(cylinder, head, id, size, "read with a data error");
            } else if (compressed) {
                map.add_fill(cylinder, head, id, size, b[at]);
            } else {
                map.add_data(cylinder, head, id, b.subspan(at, size));
            }
            if (type == 3 || type == 4) ++deleted;
            at += stored;
        }
    }
    unwrap_result laid = map.build("IMD");
    result.disk = std::move(laid.disk);
    result.notes.insert(result.notes.end(), laid.notes.begin(), laid.notes.end());
    if (deleted > 0)
        result.notes.push_back(std::to_string(deleted) +
                               " sectors carry a deleted-data mark (read as data)");
    result.problem = laid.problem;
    if (!cut.empty())
        result.problem = "IMD image " + cut + (laid.problem.empty() ? "" : "; " + laid.problem);
    return result;
}

}  // namespace archive::fat
