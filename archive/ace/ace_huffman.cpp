// The widths' coding, as it comes before each block:
//
//   widths   := count-1:9 lower:4 upper:4 width-width:3{upper+1} item*
//   item     := a symbol of the width code: below upper a width; upper itself a run of
//               zeros, length-4:4 more bits
//
// Up to count+1 widths are sent (more are cut). Then, when upper is not 0, each width is the sum
// of itself and the one before it modulo upper (a run of "zeros" repeats the width before it),
// and every width that is not 0 has lower added.
#include "archive/ace/ace_huffman.h"

#include <numeric>
#include <utility>

namespace archive::ace {
namespace {

constexpr int width_code_width = 7;

// Descending order by Hoare partitioning around the last key, with two-key ranges ordered in
// place; the order of equal keys it leaves is what ACE's codes are assigned by.
void quicksort(std::vector<std::uint8_t>& keys, std::vector<std::uint16_t>& symbols, int left,
               int right) {
    int low = left;
    int high = right;
    const std::uint8_t pivot = keys[static_cast<std::size_t>(right)];
    const int last = static_cast<int>(keys.size());
    const auto swap_at = [&](int a, int b) {
        std::swap(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
        std::swap(symbols[static_cast<std::size_t>(a)], symbols[static_cast<std::size_t>(b)]);
    };
    for (;;) {
        while (low + 1 < last && keys[static_cast<std::size_t>(low)] > pivot) ++low;
        while (high > 0 && keys[static_cast<std::size_t>(high)] < pivot) --high;
        if (low <= high) swap_at(low++, high--);
        if (low >= high) break;
    }
    if (left < high) {
        if (left < high - 1) {
            quicksort(keys, symbols, left, high);
        } else if (keys[static_cast<std::size_t>(left)] < keys[static_cast<std::size_t>(high)]) {
            swap_at(left, high);
        }
    }
    if (right > low) {
        if (low < right - 1) {
            quicksort(keys, symbols, low, right);
        } else if (keys[static_cast<std::size_t>(low)] < keys[static_cast<std::size_t>(right)]) {
            swap_at(low, right);
        }
    }
}

}  // namespace

std::vector<std::uint16_t> sorted_by_width(std::span<const std::uint8_t> widths) {
    std::vector<std::uint8_t> keys(widths.begin(), widths.end());
    std::vector<std::uint16_t> symbols(widths.size());
    std::iota(symbols.begin(), symbols.end(), std::uint16_t{0});
    if (!keys.empty()) quicksort(keys, symbols, 0, static_cast<int>(keys.size()) - 1);
    return symbols;
}

template <int max_width>
bool ace_code<max_width>::build(std::span<const std::uint8_t> widths) {
    if (widths.empty()) return false;
    const std::vector<std::uint16_t> sorted = sorted_by_width(widths);
    std::size_t used = 0;
    while (used < sorted.size() && widths[sorted[used]] != 0) ++used;
    std::vector<std::uint8_t> lengths;
    symbol_of_rank_.clear();
    if (used < 2) {
        symbol_of_rank_.push_back(sorted[0]);
        lengths.push_back(1);
    } else {
        for (std::size_t rank = 0; rank < used; ++rank) {
            const std::uint16_t symbol = sorted[used - 1 - rank];
            if (widths[symbol] > max_width) return false;
            symbol_of_rank_.push_back(symbol);
            lengths.push_back(widths[symbol]);
        }
    }
    return archive::decoding::decodes(code_.build(lengths));
}

template <int max_width>
bool ace_code<max_width>::read(bits& stream, int count) {
    const int sent = std::min<int>(static_cast<int>(stream.read(9)) + 1, count + 1);
    const int lower = static_cast<int>(stream.read(4));
    const int upper = static_cast<int>(stream.read(4));
    std::vector<std::uint8_t> width_widths(static_cast<std::size_t>(upper + 1));
    for (auto& width : width_widths) width = static_cast<std::uint8_t>(stream.read(3));
    ace_code<width_code_width> width_code;
    if (!width_code.build(width_widths)) return false;

    std::vector<std::uint8_t> widths;
    widths.reserve(static_cast<std::size_t>(sent));
    while (static_cast<int>(widths.size()) < sent) {
        const int symbol = width_code.decode(stream);
        if (symbol < 0 || stream.overrun()) return false;
        if (symbol < upper) {
            widths.push_back(static_cast<std::uint8_t>(symbol));
        } else {
            const int run = std::min<int>(static_cast<int>(stream.read(4)) + 4,
                                          sent - static_cast<int>(widths.size()));
            widths.insert(widths.end(), static_cast<std::size_t>(run), 0);
        }
    }
    if (upper > 0)
        for (std::size_t i = 1; i < widths.size(); ++i)
            widths[i] = static_cast<std::uint8_t>((widths[i] + widths[i - 1]) % upper);
    for (auto& width : widths)
        if (width != 0) width = static_cast<std::uint8_t>(width + lower);
    return !stream.overrun() && build(widths);
}

template class ace_code<7>;
template class ace_code<10>;
template class ace_code<11>;

}  // namespace archive::ace
