// ASC decoding. Every symbol is coded against an adaptive frequency table:
//
//   kind     literal / match / end, under the kinds of the last two symbols (4 tables of 2)
//   literal  a byte: its table, or an escape (weight `char_escape`) into the table of the bytes
//            not seen yet, each of which leaves that table once seen
//   match    a distance class 0-15 (class c > 1 is 2^(c-1) plus a value below 2^(c-1), or below
//            what the window holds for the top class), then a length class 0-63 with the same
//            escape scheme: 0-14 are 3-17, 15 is 786, 16-63 carry 4 more bits
//
// Classes open as the window fills: class c only once more than 2^(c-1) bytes were written.
#include "archive/ha/ha_asc.h"

#include <algorithm>
#include <array>

#include "archive/ha/ha_arithmetic.h"

namespace archive::ha {

using archive::decoding::bounded_output;
using archive::decoding::byte_source;
using archive::decoding::decode_result;

namespace {

// Frequencies of `count` symbols as a binary tree in one array: the leaves at [count, 2 count),
// every other node the sum of its two children, the total at 1.
template <std::size_t count>
class frequency_tree {
  public:
    explicit frequency_tree(std::uint16_t initial) {
        std::fill(node_.begin() + count, node_.end(), initial);
        sum_up();
    }
    std::uint16_t total() const { return node_[1]; }
    std::uint16_t frequency(std::size_t symbol) const { return node_[count + symbol]; }

    // The symbol whose share of the total holds `at` (below total()); `below` is the sum of
    // the symbols before it.
    std::size_t find(std::uint16_t at, std::uint32_t& below) const {
        std::size_t node = 2;
        below = 0;
        for (;;) {
            if (below + node_[node] <= at) below += node_[node++];
            if (node >= count) return node - count;
            node <<= 1;
        }
    }
    // Adds step to a symbol; once the total reaches limit every frequency is halved (1 stays 1).
    void add(std::size_t symbol, std::uint16_t step, std::uint16_t limit) {
        for (std::size_t node = count + symbol; node != 0; node >>= 1) node_[node] += step;
        if (node_[1] >= limit) {
            for (std::size_t leaf = count; leaf < 2 * count; ++leaf)
                if (node_[leaf] > 1) node_[leaf] >>= 1;
            sum_up();
        }
    }
    // Takes a symbol out (its frequency to 0).
    void clear(std::size_t symbol) {
        const std::uint16_t amount = node_[count + symbol];
        for (std::size_t node = count + symbol; node != 0; node >>= 1) node_[node] -= amount;
    }

  private:
    void sum_up() {
        for (std::size_t node = count - 1; node != 0; --node)
            node_[node] = static_cast<std::uint16_t>(node_[2 * node] + node_[2 * node + 1]);
    }
    std::array<std::uint16_t, 2 * count> node_{};
};

// A table of symbols seen and the table of those not yet seen, entered by an escape.
template <std::size_t count>
struct escaped_table {
    std::uint16_t step;         // a symbol's increment when it is coded
    std::uint16_t limit;        // the totals that halve both tables
    std::size_t neighbourhood;  // unseen symbols this near a new one get likelier
    frequency_tree<count> seen{0};
    frequency_tree<count> unseen{1};
    std::uint16_t escape;  // the escape's weight beside `seen`

    escaped_table(std::uint16_t symbol_step, std::uint16_t total_limit, std::size_t near)
        : step(symbol_step), limit(total_limit), neighbourhood(near), escape(symbol_step) {}

    std::size_t decode(arithmetic_decoder& coder) {
        const std::uint32_t known = seen.total();
        const std::uint32_t total = known + escape;
        const std::uint16_t at = coder.threshold(total);
        std::size_t symbol = 0;
        std::uint32_t below = 0;
        if (at >= known) {
            coder.narrow(known, total, total);
            const std::uint16_t new_total = unseen.total();
            symbol = unseen.find(coder.threshold(new_total), below);
            coder.narrow(below, below + unseen.frequency(symbol), new_total);
            unseen.clear(symbol);
            escape = unseen.total() != 0 ? static_cast<std::uint16_t>(escape + step) : 0;
            const std::size_t first = symbol < neighbourhood ? 0 : symbol - neighbourhood;
            const std::size_t end = std::min(symbol + neighbourhood, count - 1);
            for (std::size_t near = first; near < end; ++near)
                if (unseen.frequency(near) != 0) unseen.add(near, 1, limit);
        } else {
            symbol = seen.find(at, below);
            coder.narrow(below, below + seen.frequency(symbol), total);
        }
        seen.add(symbol, step, limit);
        if (seen.frequency(symbol) == 3 * step) escape = escape > step ? escape - step : 1;
        return symbol;
    }
};

constexpr std::uint16_t kind_step = 40;
constexpr std::uint16_t kind_limit = 150 * kind_step;
constexpr std::uint16_t distance_step = 24;
constexpr std::uint16_t distance_limit = 250 * distance_step;
constexpr std::uint16_t shortest_match = 3;
// A decoder that needs more than this many bytes past the data is reading a member cut short.
constexpr std::uint32_t most_bytes_past_end = 3;

class asc_decoder {
  public:
    asc_decoder(byte_source& data, bounded_output& out) : coder_(data), out_(out) {
        for (auto& context : kinds_) context = {kind_step, kind_step};
        distances_.add(0, distance_step, distance_limit);
    }

    decode_result run() {
        for (;;) {
            if (coder_.broken()) return archive::decoding::damaged("its packed data is damaged");
            if (coder_.bytes_past_end() > most_bytes_past_end || coder_.read_failed())
                return archive::decoding::damaged("the archive ends inside its data");
            auto& kind = kinds_[kind_context_];
            const std::uint32_t both = std::uint32_t{kind[0]} + kind[1];
            const std::uint16_t at = coder_.threshold(both + 1);
            if (kind[0] > at) {
                coder_.narrow(0, kind[0], both + 1);
                note_kind(0, both);
                const auto byte = static_cast<std::uint8_t>(literals_.decode(coder_));
                if (coder_.broken()) continue;
                if (!out_.put(byte)) return past_end();
                if (filled_ < asc_window) ++filled_;
            } else if (both > at) {
                coder_.narrow(kind[0], both, both + 1);
                note_kind(1, both);
                if (const auto problem = match(); !problem.ok()) return problem;
            } else {
                coder_.narrow(both, both + 1, both + 1);
                if (coder_.broken()) continue;
                return out_.finish();
            }
        }
    }

  private:
    void note_kind(int which, std::uint32_t both_before) {
        auto& kind = kinds_[kind_context_];
        kind[which] = static_cast<std::uint16_t>(kind[which] + kind_step);
        if (both_before >= kind_limit) {
            kind[0] = std::max<std::uint16_t>(kind[0] >> 1, 1);
            kind[1] = std::max<std::uint16_t>(kind[1] >> 1, 1);
        }
        kind_context_ = (kind_context_ << 1 | which) & 3;
    }

    decode_result match() {
        while (filled_ > reach_) {
            distances_.add(open_classes_++, distance_step, distance_limit);
            reach_ <<= 1;
        }
        const std::uint16_t total = distances_.total();
        std::uint32_t below = 0;
        const std::size_t distance_class = distances_.find(coder_.threshold(total), below);
        coder_.narrow(below, below + distances_.frequency(distance_class), total);
        distances_.add(distance_class, distance_step, distance_limit);
        std::uint32_t back = static_cast<std::uint32_t>(distance_class);
        if (distance_class > 1) {
            const std::uint32_t base = 1u << (distance_class - 1);
            const std::uint32_t span = base == reach_ >> 1 ? filled_ - (reach_ >> 1) : base;
            const std::uint16_t low = coder_.threshold(span);
            coder_.narrow(low, low + 1u, span);
            back = low + base;
        }
        std::uint32_t length = static_cast<std::uint32_t>(lengths_.decode(coder_));
        if (length == 15) {
            length = 16 + 48 * 16 - 1;
        } else if (length >= 16) {
            const std::uint16_t low = coder_.threshold(16);
            coder_.narrow(low, low + 1u, 16);
            length = ((length - 16) << 4) + low + 15;
        }
        length += shortest_match;
        if (coder_.broken()) return archive::decoding::complete();  // said by run()
        const std::uint64_t distance = std::uint64_t{back} + 1;
        if (distance > out_.produced())
            return archive::decoding::damaged("a match reaches before the first byte");
        filled_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(filled_ + length, asc_window));
        if (!out_.copy(static_cast<std::size_t>(distance), length)) return past_end();
        return archive::decoding::complete();
    }

    decode_result past_end() {
        if (out_.refused()) return archive::decoding::refused();
        return archive::decoding::damaged("longer than its header declares");
    }

    arithmetic_decoder coder_;
    bounded_output& out_;
    std::array<std::array<std::uint16_t, 2>, 4> kinds_{};
    unsigned kind_context_ = 0;
    escaped_table<256> literals_{1, 1000, 8};
    escaped_table<64> lengths_{8, 750 * 8, 4};
    frequency_tree<16> distances_{0};
    std::uint32_t filled_ = 0;  // bytes in the window, up to its size
    std::uint32_t reach_ = 1;   // the window size the open distance classes cover
    std::size_t open_classes_ = 1;
};

}  // namespace

decode_result decode_asc(byte_source& data, bounded_output& out) {
    return asc_decoder(data, out).run();
}

}  // namespace archive::ha
