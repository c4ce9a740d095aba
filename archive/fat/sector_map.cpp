// The sector map's gathering and its layout as a raw disk.
#include "archive/fat/sector_map.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace archive::fat {

void sector_map::add(const sector& s) {
    declared_ += s.size;
    if (!too_large()) sectors_.push_back(s);
}

void sector_map::add_data(unsigned cylinder, unsigned head, unsigned id,
                          std::span<const std::uint8_t> data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    if (declared_ + size <= floppy_bytes_limit) pool_.insert(pool_.end(), data.begin(), data.end());
    add({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
         static_cast<std::uint8_t>(id), kind::data, 0, size, pool_.size() - data.size()});
}

void sector_map::add_fill(unsigned cylinder, unsigned head, unsigned id, std::uint32_t size,
                          std::uint8_t fill) {
    add({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
         static_cast<std::uint8_t>(id), kind::fill, fill, size, 0});
}

void sector_map::add_lost(unsigned cylinder, unsigned head, unsigned id, std::uint32_t size,
                          std::string_view why) {
    auto known = std::find(reasons_.begin(), reasons_.end(), why);
    const std::size_t reason = static_cast<std::size_t>(known - reasons_.begin());
    if (known == reasons_.end()) reasons_.emplace_back(why);
    add({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
         static_cast<std::uint8_t>(id), kind::lost, 0, size, reason});
}

unwrap_result sector_map::build(std::string_view format) const {
    unwrap_result result;
    const std::string name(format);
    if (too_large()) {
        result.problem = name + " image holds more than 3 MB of sectors: it is no floppy disk";
        return result;
    }
    if (sectors_.empty()) {
        result.problem = name + " image holds no sectors";
        return result;
    }
    // The disk's sector size is the one most of its sectors have.
    std::map<std::uint32_t, std::size_t> sizes;
    for (const sector& s : sectors_) ++sizes[s.size];
    const std::uint32_t size =
        std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // Each track's lowest and highest sector number; the disk's are those most tracks have, so
    // that a sector numbered far off (a copy protection's) does not move every other one.
    unsigned cylinders = 0, heads = 0;
    std::map<unsigned, std::pair<unsigned, unsigned>> tracks;  // by cylinder * 2 + head
    for (const sector& s : sectors_) {
        if (s.size != size) continue;
        cylinders = std::max(cylinders, s.cylinder + 1u);
        heads = std::max(heads, s.head + 1u);
        auto [range, added] = tracks.try_emplace(s.cylinder * 2u + s.head, s.id, s.id);
        range->second.first = std::min<unsigned>(range->second.first, s.id);
        range->second.second = std::max<unsigned>(range->second.second, s.id);
    }
    std::map<unsigned, std::size_t> firsts, lasts;
    for (const auto& [track, range] : tracks) {
        ++firsts[range.first];
        ++lasts[range.second];
    }
    auto most = [](const std::map<unsigned, std::size_t>& counts) {
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    };
    const unsigned first = most(firsts), last = std::max(first, most(lasts));
    const unsigned per_track = last - first + 1;
    const std::uint64_t slots = std::uint64_t{cylinders} * heads * per_track;
    if (slots * size > floppy_bytes_limit || size == 0) {
        result.problem = name + " image lays out more than 3 MB of sectors: it is no floppy disk";
        return result;
    }
    unwrapped_disk disk;
    disk.bytes.assign(static_cast<std::size_t>(slots * size), 0);
    enum : std::uint8_t { absent, good, bad };
    std::vector<std::uint8_t> state(static_cast<std::size_t>(slots), absent);
    std::vector<std::size_t> reason(static_cast<std::size_t>(slots), 0);
    std::size_t other_size = 0;
    std::size_t outside = 0;
    for (const sector& s : sectors_) {
        if (s.size != size) {
            ++other_size;
            continue;
        }
        if (s.id < first || s.id > last) {
            ++outside;
            continue;
        }
        const std::size_t slot =
            (std::size_t{s.cylinder} * heads + s.head) * per_track + (s.id - first);
        if (state[slot] == good) continue;  // a repeated sector: the first readable one counts
        if (s.what == kind::lost) {
            if (state[slot] == absent) {
                state[slot] = bad;
                reason[slot] = s.at + 1;
            }
            continue;
        }
        std::uint8_t* into = disk.bytes.data() + slot * size;
        if (s.what == kind::data)
            std::memcpy(into, pool_.data() + s.at, size);
        else
            std::memset(into, s.fill, size);
        state[slot] = good;
    }
    std::string named;
    std::size_t lost = 0;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (state[slot] == good) continue;
        disk.mark_lost(slot * size, size);
        if (++lost > 6) continue;
        const std::size_t track = slot / per_track;
        named +=
            (lost > 1 ? ", " : "") + std::string("cylinder ") + std::to_string(track / heads) +
            " head " + std::to_string(track % heads) + " sector " +
            std::to_string(first + slot % per_track) + " (" +
            (reason[slot] == 0 ? std::string("not in the image") : reasons_[reason[slot] - 1]) +
            ")";
    }
    if (lost > 0) {
        result.problem = name + " image: " + std::to_string(lost) +
                         (lost == 1 ? " sector" : " sectors") + " missing or unreadable: " + named +
                         (lost > 6 ? ", and " + std::to_string(lost - 6) + " more" : "");
    }
    if (other_size > 0)
        result.notes.push_back(std::to_string(other_size) +
                               " sectors of another size than the "
                               "disk's " +
                               std::to_string(size) + " bytes left out");
    if (outside > 0)
        result.notes.push_back(std::to_string(outside) +
                               " sectors numbered outside the disk's tracks left out");
    result.disk = std::move(disk);
    return result;
}

std::string printable(std::span<const std::uint8_t> text) {
    std::string line;
    for (std::uint8_t ch : text) line += (ch < 0x20 || ch == 0x7F) ? ' ' : static_cast<char>(ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace archive::fat
