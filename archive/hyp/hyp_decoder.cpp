// Hyper's "HP" method, as its 16-bit decoder does it (every table is addressed in words, so the
// values below are even byte offsets into them; a tree child that is odd marks a leaf).
//
//   data     block* ; bits least significant first
//   block    count:13 (the string table's end: 255 ends the member) entry*
//   entry    a Huffman symbol (an adaptive tree) that says what the next table entry is:
//            0          a run: two or more entries each 4 past the last position, while 1 bits
//            < local    the last position moved by a small step
//            < position a recent entry, this far back
//            < char     a value of a frequency class (0, 1 or 2), by its rank in the class
//            otherwise  a value frequent enough to have a symbol of its own
//   value    below 512: a byte (value / 2); else the offset of an earlier entry
//
// An entry that is an offset p stands for entry p - 2 followed by entry p (or, where entry p is
// p itself, by entry p - 2 again). Each block's entries are written out in order; a member ends
// with its block, and a block of no strings follows. A table that fills (8,191 entries) keeps the
// last 1,350 or so entries the rest reach, renumbered from the start, for the next block.
#include "archive/hyp/hyp_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "archive/decoding/bit_reader.h"

namespace archive::hyp {

using archive::decoding::bounded_output;
using archive::decoding::byte_source;
using archive::decoding::damaged;
using archive::decoding::decode_result;
using archive::decoding::lsb_bit_reader;

namespace {

constexpr std::uint16_t table_entries = 8191;
constexpr std::uint16_t tree_nodes = 3200;
constexpr std::uint16_t heaviest = 2 * 4096;  // a tree weight that no longer grows
constexpr std::uint16_t most_kept = 1350;
constexpr std::uint16_t first_entry = 2 * 255;
constexpr std::uint16_t end_count = 255;
constexpr std::uint16_t first_string = 512;

std::uint16_t u16(int value) {
    return static_cast<std::uint16_t>(value);
}

// A table of 16-bit words addressed by byte offset; what lies outside reads 0 and takes nothing.
class words {
  public:
    explicit words(std::size_t count) : word_(count, 0) {}
    std::uint16_t get(std::uint16_t offset) const {
        const std::size_t i = offset >> 1;
        return i < word_.size() ? word_[i] : 0;
    }
    void set(std::uint16_t offset, std::uint16_t value) {
        const std::size_t i = offset >> 1;
        if (i < word_.size()) word_[i] = value;
    }
    void clear() { std::fill(word_.begin(), word_.end(), 0); }
    std::size_t size() const { return word_.size(); }

  private:
    std::vector<std::uint16_t> word_;
};

class hyper_decoder {
  public:
    hyper_decoder(std::uint8_t version, byte_source& data, bounded_output& out)
        : version_(version), bits_(data), out_(out) {}

    decode_result run() {
        for (;;) {
            low_ = first_entry;
            keep_reachable();
            read_block();
            if (problem_) return damaged(problem_);
            write_block();
            if (problem_) return damaged(problem_);
            if (out_.refused()) return archive::decoding::refused();
            if (out_.reached()) {
                // Hyper ends a member with a block of no strings.
                if (u16(bits_.read(13)) != end_count || bits_.overrun())
                    return damaged("longer than its header declares");
                return out_.finish();
            }
            if (bits_.overrun()) return damaged("the archive ends inside its data");
            if (count_ == end_count) return out_.finish();
            if (count_ < end_count) return damaged("a block of no strings");
        }
    }

  private:
    // The class boundaries are words 0-2 of one small table; word 3 counts the symbols the tree
    // has, which is also where the promoted values end.
    std::uint16_t edge(std::uint16_t offset) const {
        return (offset >> 1) < edges_.size() ? edges_[offset >> 1] : 0;
    }
    void set_edge(std::uint16_t offset, std::uint16_t value) {
        if ((offset >> 1) < edges_.size()) edges_[offset >> 1] = value;
    }
    // The first tree node of each weight, in the nodes' order of falling weight.
    std::uint16_t first_of(std::uint16_t weight) const {
        return weight < 2 ? 0 : first_of_weight_.get(u16(weight - 2));
    }
    void set_first_of(std::uint16_t weight, std::uint16_t node) {
        if (weight >= 2) first_of_weight_.set(u16(weight - 2), node);
    }

    void set_layout() {
        if ((version_ >> 4) == 3) {
            step_low_ = -8;
            local_count_ = 0x96;
        } else {
            step_low_ = -4;
            const auto span = static_cast<std::int16_t>(u16(count_ - 0xFF));
            const std::int32_t scaled = 0x9C * std::int32_t{span} / 0x1F00;
            local_count_ = u16((u16(static_cast<std::int16_t>(scaled)) & 0xFFFE) + 4);
        }
        constexpr int step_high = 8;
        local_reach_ = u16(local_count_ + 0x1FE);
        local_symbols_ = u16(4 + step_high - step_low_);
        position_symbols_ = u16(local_symbols_ + local_count_ + 2);
        class_symbols_ = u16(position_symbols_ + 6);
    }

    void reset_code() {
        first_of_weight_.clear();
        for (std::uint16_t i = 0, slot = class_symbols_; i < table_entries;
             ++i, slot = u16(slot + 2)) {
            const std::uint16_t value = u16(2 * i);
            slot_of_value_.set(value, slot);
            value_in_slot_.set(slot, value);
            link_.set(slot, 0);
        }
        edges_.fill(class_symbols_);
        edges_[3] = 2;
        child_.set(0, 1);
        weight_.set(0, 2);
        parent_.set(0, 0);
        link_.set(0, 0);
        tree_end_ = 2;
        for (int left = class_symbols_ / 2 - 1; left > 0 && !problem_; --left) add_symbol();
    }

    // The tree's last leaf splits into itself and a leaf for the next symbol.
    void add_symbol() {
        const std::uint16_t node = tree_end_;
        if (std::size_t{node} / 2 + 1 >= child_.size()) {
            problem_ = "its code outgrows the tree";
            return;
        }
        const std::uint16_t parent = u16(node - 2);
        parent_.set(node, parent);
        parent_.set(u16(node + 2), parent);
        weight_.set(u16(node + 2), 2);
        child_.set(u16(node + 2), u16(edges_[3] + 1));
        const std::uint16_t before = child_.get(parent);
        child_.set(parent, node);
        child_.set(node, before);
        if (before != 0) link_.set(u16(before - 1), node);
        weight_.set(node, weight_.get(parent));
        link_.set(edges_[3], u16(node + 2));
        edges_[3] = u16(edges_[3] + 2);
        tree_end_ = u16(node + 4);
        heavier(parent, true);
    }

    // Moves a child pointer's back link to its new parent.
    void relink(std::uint16_t child, std::uint16_t parent, bool as_node) {
        if (!as_node && (child & 1)) {
            link_.set(u16(child - 1), parent);
        } else {
            parent_.set(child, parent);
            parent_.set(u16(child + 2), parent);
        }
    }

    // Adds 2 to a node's weight and its ancestors', each first swapped with the first node of
    // its weight so that the order of falling weights holds. `inner`: the node's child is
    // taken for an inner node whatever its mark (as the original does when it splits a leaf).
    void heavier(std::uint16_t node, bool inner) {
        for (std::size_t steps = 0; steps <= child_.size(); ++steps) {
            const std::uint16_t weight = weight_.get(node);
            if (weight >= heaviest) return;
            const std::uint16_t first = first_of(weight);
            set_first_of(weight, u16(first + 2));
            if (node != first) {
                const std::uint16_t mine = child_.get(node);
                relink(mine, first, inner);
                const std::uint16_t theirs = child_.get(first);
                child_.set(first, mine);
                relink(theirs, node, false);
                child_.set(node, theirs);
            }
            weight_.set(first, u16(weight_.get(first) + 2));
            node = parent_.get(first);
            if (first == 0) return;
        }
        problem_ = "its code tree loops";
    }

    std::uint16_t next_symbol() {
        std::uint16_t node = 0;
        for (std::size_t steps = 0; steps <= child_.size(); ++steps) {
            const std::uint16_t child = child_.get(node);
            if (child & 1) {
                const std::uint16_t symbol = u16(child - 1);
                heavier(link_.get(symbol), false);
                return symbol;
            }
            node = bits_.read(1) ? u16(child + 2) : child;
        }
        problem_ = "its code tree loops";
        return 0;
    }

    // A value of a frequency class by its rank, the rank in a code of as many bits as the
    // class's size needs; then the value moves up a class.
    std::uint16_t class_value(std::uint16_t symbol) {
        const std::uint16_t which = u16(symbol - position_symbols_);
        const std::uint16_t start = edge(u16(which + 2));
        const std::uint16_t size = u16(u16(edge(which) - start) >> 1);
        std::uint16_t bit = 1, rank = 1;
        for (;;) {
            if (!bits_.read(1)) rank ^= bit;
            bit = u16(bit << 1);
            if (bit == 0) {
                problem_ = "a rank past its class";
                return 0;
            }
            rank |= bit;
            if (rank <= size) continue;
            rank ^= bit;
            break;
        }
        const std::uint16_t slot = u16(start + u16(rank << 1));
        const std::uint16_t value = value_in_slot_.get(slot);
        promote(slot);
        return value;
    }

    void promote(std::uint16_t slot) {
        const std::uint16_t rank_class = link_.get(slot);
        std::uint16_t first = edge(u16(rank_class + 2));
        const std::uint16_t item = value_in_slot_.get(slot);
        slot_of_value_.set(item, first);
        const std::uint16_t other = value_in_slot_.get(first);
        value_in_slot_.set(first, item);
        slot_of_value_.set(other, slot);
        value_in_slot_.set(slot, other);
        std::uint16_t next_class = link_.get(first);
        if (next_class == 4) {
            add_symbol();
            if (!problem_) heavier(u16(tree_end_ - 2), false);
            return;
        }
        next_class = u16(next_class + 2);
        link_.set(first, next_class);
        first = u16(first + 2);
        set_edge(next_class, first);
    }

    void store(std::uint16_t at, std::uint16_t value) {
        if (value >= first_string) {
            entries_.set(at, value);
            last_ = value;
        } else {
            entries_.set(at, u16(value >> 1));
        }
    }

    void read_block() {
        count_ = u16(bits_.read(13));
        set_layout();
        reset_code();
        if (problem_) return;
        const std::uint16_t end = u16(count_ << 1);
        last_ = first_string;
        edges_[0] = u16(class_symbols_ + 2 * 255);
        for (std::uint16_t at = u16(low_ - 2);;) {
            at = u16(at + 2);
            if (at >= end) return;
            if (bits_.overrun()) {
                problem_ = "the archive ends inside its data";
                return;
            }
            if (at > local_reach_) edges_[0] = u16(at + class_symbols_ - local_count_);
            const std::uint16_t symbol = next_symbol();
            if (problem_) return;
            if (symbol == 0) {
                std::uint16_t position = u16(last_ + 4);
                entries_.set(at, position);
                do {
                    at = u16(at + 2);
                    position = u16(position + 4);
                    entries_.set(at, position);
                } while (bits_.read(1) && at < 2 * table_entries);
                last_ = position;
            } else if (symbol < local_symbols_) {
                last_ = u16(last_ + symbol - (2 - step_low_));
                entries_.set(at, last_);
            } else if (symbol < position_symbols_) {
                last_ = u16(at - (symbol - local_symbols_));
                entries_.set(at, last_);
            } else if (symbol < class_symbols_) {
                const std::uint16_t value = class_value(symbol);
                if (problem_) return;
                store(at, value);
            } else {
                store(at, value_in_slot_.get(symbol));
            }
        }
    }

    // Writes out the block's entries; each offset is unfolded through a stack of the entries
    // still to come.
    void write_block() {
        const std::uint16_t end = u16(count_ << 1);
        for (std::uint16_t at = low_; at < end && !out_.reached(); at = u16(at + 2)) {
            std::uint16_t value = entries_.get(at);
            pending_.clear();
            for (;;) {
                if ((value & 0xFF00) == 0) {
                    if (!out_.put(static_cast<std::uint8_t>(value))) {
                        if (!out_.refused()) problem_ = "longer than its header declares";
                        return;
                    }
                    if (out_.reached()) {
                        // The member ends here: so must the block's strings.
                        if (!pending_.empty() || u16(at + 2) < end)
                            problem_ = "longer than its header declares";
                        return;
                    }
                    if (pending_.empty()) break;
                    value = pending_.back();
                    pending_.pop_back();
                    continue;
                }
                if (pending_.size() > 2 * std::size_t{table_entries}) {
                    problem_ = "a string that refers to itself";
                    return;
                }
                std::uint16_t tail = entries_.get(value);
                if (tail == value) tail = entries_.get(u16(value - 2));
                pending_.push_back(tail);
                value = entries_.get(u16(value - 2));
            }
        }
    }

    // When the table is full: the entries the last ones reach are marked (from the end, until
    // about most_kept), then moved to the front in their order, their offsets renumbered.
    void keep_reachable() {
        if (count_ != table_entries) return;
        renumbered_.clear();
        std::size_t marked = 0;
        for (std::uint16_t at = 2 * table_entries; at > 0;) {
            at = u16(at - 2);
            mark(at, marked);
            if (marked >= most_kept) break;
        }
        low_ = u16(std::min<std::size_t>((marked + 255) * 2, 0xFFFF));
        for (std::uint16_t to = first_entry, from = first_entry - 2; to < low_;) {
            from = u16(from + 2);
            if (from / 2 >= renumbered_.size()) break;
            if (renumbered_.get(from) == 0) continue;
            renumbered_.set(from, to);
            std::uint16_t value = entries_.get(from);
            if (value >= first_string) value = renumbered_.get(value);
            entries_.set(to, value);
            to = u16(to + 2);
        }
    }

    // Marks an entry and every entry it reaches (1 once done; 2 while its own are being
    // marked, so that a loop in damaged data ends).
    void mark(std::uint16_t start, std::size_t& marked) {
        struct visit {
            std::uint16_t at;
            bool expanded;
        };
        std::vector<visit> stack{{start, false}};
        while (!stack.empty()) {
            visit& top = stack.back();
            if (top.expanded) {
                renumbered_.set(top.at, 1);
                ++marked;
                stack.pop_back();
                continue;
            }
            const std::uint16_t at = top.at;
            if (at / 2 >= renumbered_.size() || renumbered_.get(at) != 0) {
                stack.pop_back();
                continue;
            }
            top.expanded = true;
            renumbered_.set(at, 2);
            const std::uint16_t value = entries_.get(at);
            if (value >= first_string) {
                // Done in this order, these come out marked as the original's recursion does.
                if (value != at) stack.push_back({value, false});
                stack.push_back({u16(value - 2), false});
            }
        }
    }

    std::uint8_t version_;
    lsb_bit_reader bits_;
    bounded_output& out_;
    const char* problem_ = nullptr;

    words parent_{2 * tree_nodes + 2}, child_{2 * tree_nodes + 2}, weight_{2 * tree_nodes + 2};
    words first_of_weight_{4097};
    words link_{table_entries + 202}, value_in_slot_{table_entries + 202};
    words slot_of_value_{table_entries + 2};
    words entries_{table_entries + 1}, renumbered_{table_entries + 1};
    std::array<std::uint16_t, 4> edges_{};
    std::uint16_t tree_end_ = 2;
    std::uint16_t count_ = end_count;  // the table's end in entries
    std::uint16_t low_ = first_entry;  // where this block's entries start
    std::uint16_t last_ = first_string;
    int step_low_ = -4;
    std::uint16_t local_count_ = 0, local_reach_ = 0;
    std::uint16_t local_symbols_ = 0, position_symbols_ = 0, class_symbols_ = 0;
    std::vector<std::uint16_t> pending_;
};

}  // namespace

decode_result decode_hyper(std::uint8_t version, byte_source& data, bounded_output& out) {
    return hyper_decoder(version, data, out).run();
}

}  // namespace archive::hyp
