// The distilled-member decoder.
//
// Byte grammar of a method 11 member (bits taken least significant first from each byte):
//   member := node_count:u16 node_width:u8 { node:node_width bits } * node_count  symbols
//   The node table holds pairs: entry 2k is the 0-branch and 2k+1 the 1-branch of node k. A
//   value below node_count is the pair starting at that (even) entry; a value v >= node_count
//   is the leaf v - node_count. The root is the pair at entry node_count - 2.
//   symbols := { literal | copy } end
//     literal: leaf 0..255, that byte
//     end:     leaf 256
//     copy:    leaf s >= 257: length s - 254 (3 and up), then the distance:
//              high (0..63) in the fixed code below, then `low` bits (0..7) as a number,
//              distance = (high << low | low_value) + 1, counted back from the next byte;
//              the window starts full of blanks (0x20), so a copy may reach before the first
//              byte and read them.
//   `low` grows with the bytes already out (p): the fewest b in 0..7 with p < (64 << b) - 60,
//   else 7 — so a distance never needs more bits than the data so far can use.
//   The distance code has the lengths 3 (value 0), 4 (1-3), 5 (4-11), 6 (12-23), 7 (24-47)
//   and 8 (48-63). Its codes of each length are those a canonical code gives that length
//   (shorter codes first, all zeros for value 0), handed to the values in increasing order of
//   the code read with its first bit as the lowest. A tree with a pair reached twice or out of
//   range, or data ending before the end leaf is bad data.
#include "archive/arc/pak_distill.h"

#include <algorithm>
#include <array>
#include <vector>

#include "archive/decoding/bit_reader.h"

namespace archive::arc {

const std::uint8_t distill_distance_code_lengths[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

const distill_distance_code* distill_distance_codes() {
    static const auto codes = [] {
        std::array<distill_distance_code, 64> table{};
        // Canonical codes, first bit as the top bit.
        std::array<unsigned, 64> canonical{};
        unsigned code = 0;
        for (unsigned value = 0; value < 64; ++value) {
            if (value > 0)
                code = (code + 1) << (distill_distance_code_lengths[value] -
                                      distill_distance_code_lengths[value - 1]);
            canonical[value] = code;
        }
        auto reversed = [](unsigned bits, unsigned length) {
            unsigned out = 0;
            for (unsigned i = 0; i < length; ++i) out |= ((bits >> i) & 1) << (length - 1 - i);
            return out;
        };
        for (unsigned first = 0; first < 64;) {
            unsigned length = distill_distance_code_lengths[first];
            unsigned end = first;
            while (end < 64 && distill_distance_code_lengths[end] == length) ++end;
            std::vector<unsigned> group(canonical.begin() + first, canonical.begin() + end);
            std::sort(group.begin(), group.end(), [&](unsigned a, unsigned b) {
                return reversed(a, length) < reversed(b, length);
            });
            for (unsigned value = first; value < end; ++value)
                table[value] = {static_cast<std::uint8_t>(group[value - first]),
                                static_cast<std::uint8_t>(length)};
            first = end;
        }
        return table;
    }();
    return codes.data();
}

unsigned distill_low_distance_bits(std::uint64_t position) {
    for (unsigned bits = 0; bits < 7; ++bits)
        if (position < (64u << bits) - 60) return bits;
    return 7;
}

namespace {

constexpr unsigned most_nodes = 0x274;
constexpr unsigned end_symbol = 256;
constexpr std::uint8_t window_fill = ' ';  // what the window holds before the first byte

// A binary decoding tree: children >= 0 are node indexes, < 0 are leaves -(symbol + 1).
struct decoding_tree {
    std::vector<std::array<int, 2>> nodes;

    int decode(decoding::lsb_bit_reader& bits) const {
        int node = 0;
        for (;;) {
            if (bits.bits_left() == 0) throw decode_failure("compressed data ends early");
            int next = nodes[node][bits.read(1)];
            if (next < 0) return -(next + 1);
            node = next;
        }
    }
};

// Rebuilds the stored table as a tree rooted at node 0, refusing pairs reached twice.
decoding_tree tree_from_table(const std::vector<unsigned>& table) {
    const unsigned count = static_cast<unsigned>(table.size());
    decoding_tree tree;
    std::vector<int> placed(count / 2, -1);  // tree node of each stored pair, once reached
    tree.nodes.reserve(count / 2);
    std::vector<unsigned> work{count - 2};
    placed[(count - 2) / 2] = 0;
    tree.nodes.push_back({0, 0});
    for (std::size_t at = 0; at < work.size(); ++at) {
        unsigned entry = work[at];
        int self = placed[entry / 2];
        for (int branch = 0; branch < 2; ++branch) {
            unsigned value = table[entry + branch];
            if (value >= count) {
                tree.nodes[self][branch] = -static_cast<int>(value - count) - 1;
                continue;
            }
            if (value % 2 != 0) throw decode_failure("Huffman tree node out of range");
            if (placed[value / 2] >= 0) throw decode_failure("Huffman tree has a cycle");
            placed[value / 2] = static_cast<int>(tree.nodes.size());
            tree.nodes[self][branch] = static_cast<int>(tree.nodes.size());
            tree.nodes.push_back({0, 0});
            work.push_back(value);
        }
    }
    return tree;
}

// The fixed distance code as a tree.
decoding_tree distance_tree() {
    decoding_tree tree;
    tree.nodes.push_back({0, 0});
    const distill_distance_code* codes = distill_distance_codes();
    for (unsigned value = 0; value < 64; ++value) {
        unsigned length = codes[value].length;
        int node = 0;
        for (unsigned depth = 0; depth < length; ++depth) {
            unsigned bit = (codes[value].bits >> (length - 1 - depth)) & 1;
            if (depth + 1 == length) {
                tree.nodes[node][bit] = -static_cast<int>(value) - 1;
            } else {
                if (tree.nodes[node][bit] == 0) {
                    tree.nodes[node][bit] = static_cast<int>(tree.nodes.size());
                    tree.nodes.push_back({0, 0});
                }
                node = tree.nodes[node][bit];
            }
        }
    }
    return tree;
}

}  // namespace

void undistill(decoding::byte_source& input, decoded_output& out) {
    // The little-endian head reads as 16 and 8 bits least significant first.
    out.set_window_fill(window_fill);
    decoding::lsb_bit_reader bits(input);
    if (bits.bits_left() < 24) throw decode_failure("compressed data ends early");
    unsigned node_count = bits.read(16);
    unsigned node_width = bits.read(8);
    if (node_count < 2 || node_count > most_nodes || node_count % 2 != 0)
        throw decode_failure("Huffman tree size out of range");
    if (node_width == 0 || node_width > 16)
        throw decode_failure("Huffman tree node width out of range");
    std::vector<unsigned> table(node_count);
    for (auto& value : table) {
        if (bits.bits_left() < node_width) throw decode_failure("compressed data ends early");
        value = bits.read(static_cast<int>(node_width));
    }
    const decoding_tree symbols = tree_from_table(table);
    static const decoding_tree distances = distance_tree();

    for (;;) {
        unsigned symbol = static_cast<unsigned>(symbols.decode(bits));
        if (symbol < 256) {
            out.put(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == end_symbol) break;
        std::uint64_t length = symbol - 254;
        unsigned high = static_cast<unsigned>(distances.decode(bits));
        unsigned low_bits = distill_low_distance_bits(out.produced());
        if (bits.bits_left() < low_bits) throw decode_failure("compressed data ends early");
        std::uint64_t distance = ((high << low_bits) | bits.read(static_cast<int>(low_bits))) + 1;
        if (length > out.room()) throw decode_failure("a copy passes the declared size");
        out.copy(static_cast<std::size_t>(distance), static_cast<std::size_t>(length));
    }
}

}  // namespace archive::arc
