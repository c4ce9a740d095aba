// Reading UC2's recovery records. UC2 pads the archive's data with zeros to whole sectors of
// 512 bytes and appends:
//
//   records := parity{n} check:2{sectors} table-check:2 file-head-copy:13
//   n       := 1 under 200 sectors, 2 under 400, 4 under 800, 8 under 1,600, else 16
//   parity  := 512 bytes: the exclusive or of every sector whose number modulo n is its own
//   check   := the sector's 16-bit check (the exclusive-or check of members), in order
//
// table-check is the same check over the sector checks. A damaged sector is told by its check;
// it is rebuilt from its class's parity and the class's other sectors when it is the only
// damaged one of its class, and the rebuilt sector must match its check.
#include "archive/uc2/uc2_protection.h"

#include <algorithm>
#include <cstring>

#include "archive/uc2/uc2_decoder.h"

namespace archive::uc2 {
namespace {

using archive::decoding::archive_input;

std::uint64_t parity_sectors(std::uint64_t sectors) {
    if (sectors < 200) return 1;
    if (sectors < 400) return 2;
    if (sectors < 800) return 4;
    if (sectors < 1600) return 8;
    return 16;
}

std::uint16_t check_of(std::span<const std::uint8_t> bytes) {
    check16 check;
    check.update(bytes);
    return check.value();
}

bool read_exactly(const archive_input& input, std::uint64_t offset, std::span<std::uint8_t> out) {
    const auto got = input.read_at(offset, out);
    return got && *got == out.size();
}

}  // namespace

decoding::result<protection_check> check_protection(const archive_input& input,
                                                    std::uint64_t component_end) {
    protection_check result;
    const std::uint64_t sectors = (component_end + sector_size - 1) / sector_size;
    const std::uint64_t classes = parity_sectors(sectors);
    const std::uint64_t parity_at = sectors * sector_size;
    const std::uint64_t table_at = parity_at + classes * sector_size;
    const std::uint64_t records_end = table_at + 2 * sectors + 2;
    if (sectors == 0 || input.size() < records_end) {
        return decoding::cut_short("its recovery records are cut off");
    }
    std::vector<std::uint8_t> table(static_cast<std::size_t>(2 * sectors + 2));
    if (!read_exactly(input, table_at, table))
        return decoding::io_problem("its recovery records cannot be read");
    const std::uint16_t stored_table_check =
        static_cast<std::uint16_t>(table[table.size() - 2] | table[table.size() - 1] << 8);
    if (check_of(std::span(table).first(table.size() - 2)) != stored_table_check) {
        return decoding::damaged("its recovery records are damaged");
    }

    // Every sector read once: its check, and the exclusive or of its class's good sectors.
    std::vector<std::array<std::uint8_t, sector_size>> good_xor(static_cast<std::size_t>(classes));
    for (auto& sum : good_xor) sum.fill(0);
    std::vector<std::uint8_t> chunk(128 * sector_size);
    for (std::uint64_t first = 0; first < sectors;) {
        const std::uint64_t count =
            std::min<std::uint64_t>(sectors - first, chunk.size() / sector_size);
        const auto bytes = std::span(chunk).first(static_cast<std::size_t>(count * sector_size));
        if (!read_exactly(input, first * sector_size, bytes))
            return decoding::io_problem("its recovery records cannot be read");
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t sector = first + i;
            const auto data = bytes.subspan(static_cast<std::size_t>(i * sector_size), sector_size);
            const auto at = static_cast<std::size_t>(2 * sector);
            const std::uint16_t stored = static_cast<std::uint16_t>(table[at] | table[at + 1] << 8);
            if (check_of(data) != stored) {
                result.damaged.push_back(sector);
                continue;
            }
            auto& sum = good_xor[static_cast<std::size_t>(sector % classes)];
            for (std::size_t k = 0; k < sector_size; ++k) sum[k] ^= data[k];
        }
        first += count;
    }

    std::map<std::uint64_t, int> damaged_in_class;
    for (const std::uint64_t sector : result.damaged) ++damaged_in_class[sector % classes];
    for (const std::uint64_t sector : result.damaged) {
        const std::uint64_t of_class = sector % classes;
        std::array<std::uint8_t, sector_size> parity{};
        if (damaged_in_class[of_class] != 1 ||
            !read_exactly(input, parity_at + of_class * sector_size, parity)) {
            result.lost.push_back(sector);
            continue;
        }
        const auto& sum = good_xor[static_cast<std::size_t>(of_class)];
        for (std::size_t k = 0; k < sector_size; ++k) parity[k] ^= sum[k];
        const auto at = static_cast<std::size_t>(2 * sector);
        if (check_of(parity) != static_cast<std::uint16_t>(table[at] | table[at + 1] << 8)) {
            result.lost.push_back(sector);
            continue;
        }
        result.rebuilt.emplace(sector, parity);
    }
    return result;
}

std::optional<std::size_t> repaired_input::read_at(std::uint64_t offset,
                                                   std::span<std::uint8_t> out) const {
    const auto got = inner_.read_at(offset, out);
    if (!got) return got;
    const std::uint64_t end = offset + *got;
    for (auto it = rebuilt_.lower_bound(offset / sector_size);
         it != rebuilt_.end() && it->first * sector_size < end; ++it) {
        const std::uint64_t start = std::max(offset, it->first * sector_size);
        const std::uint64_t stop = std::min(end, (it->first + 1) * sector_size);
        std::memcpy(out.data() + (start - offset),
                    it->second.data() + (start - it->first * sector_size),
                    static_cast<std::size_t>(stop - start));
    }
    return got;
}

}  // namespace archive::uc2
