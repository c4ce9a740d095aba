// VFAT long-name entries. Byte grammar of one (32 bytes, numbers little endian):
//   sequence:1 (1..20, 0x40 added on the entry holding the name's end, which comes first)
//   chars1:10 attributes:1 (0x0F) type:1 (0) checksum:1 chars2:12 cluster:2 (0) chars3:4
// Each entry holds 13 UTF-16 units (5 + 6 + 2) of the name, entry n units 13(n-1) onwards; the
// name ends at a 0x0000 unit (the rest 0xFFFF). checksum = the 8.3 name's 11 bytes folded
// as sum = (sum >> 1) + ((sum & 1) << 7) + byte, in 8 bits.
#include "archive/fat/fat_long_names.h"

#include <string_view>

#include "archive/code_page_437.h"

namespace archive::fat {
namespace {

constexpr unsigned last_mark = 0x40;
constexpr unsigned most_entries = 20;  // 255 characters
constexpr std::size_t unit_offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

bool allowed_in_long_name(char32_t c) {
    return c >= 0x20 && c != 0x7F &&
           std::u32string_view(U"\"*/:<>?\\|").find(c) == std::u32string_view::npos;
}

}  // namespace

std::uint8_t short_name_checksum(std::span<const std::uint8_t> short_entry) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + short_entry[i]);
    return sum;
}

void fat_long_name::add(std::span<const std::uint8_t> entry) {
    const unsigned sequence = entry[0] & ~last_mark;
    if (entry[0] & last_mark) {
        reset();
        active_ = true;
        if (sequence == 0 || sequence > most_entries) {
            broken_ = true;
            return;
        }
        next_ = sequence;
        checksum_ = entry[13];
        units_.assign(sequence * 13, 0xFFFF);
    } else if (!active_) {
        active_ = true;  // a run that lacks its first entry
        broken_ = true;
    }
    if (broken_) return;
    if (sequence != next_ || entry[13] != checksum_ || entry[12] != 0) {
        broken_ = true;
        return;
    }
    for (std::size_t i = 0; i < 13; ++i)
        units_[(sequence - 1) * 13 + i] =
            static_cast<char16_t>(entry[unit_offsets[i]] | (entry[unit_offsets[i] + 1] << 8));
    --next_;
}

std::optional<std::string> fat_long_name::take(std::span<const std::uint8_t> short_entry) {
    const bool whole = active_ && !broken_ && next_ == 0;
    const std::uint8_t checksum = checksum_;
    const std::vector<char16_t> units = std::move(units_);
    reset();
    if (!whole || short_name_checksum(short_entry) != checksum) return std::nullopt;
    std::string name;
    for (std::size_t i = 0; i < units.size() && units[i] != 0 && units[i] != 0xFFFF; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            return std::nullopt;  // a lone surrogate
        }
        if (!allowed_in_long_name(c)) return std::nullopt;
        archive::append_utf8(name, c);
    }
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

}  // namespace archive::fat
