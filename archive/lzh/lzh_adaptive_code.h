// The adaptive Huffman code of LZH's dynamic methods (-lh1-'s and -lh2-'s literals and lengths,
// -lh2-'s positions), kept as LHarc keeps it, since the code each symbol gets depends on the
// exact shape the tree has grown into.
//
// The nodes lie in one array by falling weight, the root at 0. An internal node names its
// first child c: reading 0 goes to node c, 1 to node c - 1. Counting a symbol walks from its
// leaf to the root; each node on the way first trades places (with its subtree) with the
// lowest-numbered node of its weight, then gains one; the root gains one for every symbol, also
// while it is the position code's one leaf (as Debian's jlha writes -lh2-; LHa for UNIX's
// reader leaves that leaf's weight alone). When the root's weight reaches 0x8000 the tree is
// rebuilt first: every leaf's weight halved (rounded up), the leaves kept in their order,
// and the internal nodes made again from the lightest pair up, each placed before the leaves
// of its own weight.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/decoding/bit_reader.h"

namespace archive::lzh {

class adaptive_code {
  public:
    // All `symbols` leaves at weight 1, symbol 0 at the far end of the array, each pair of
    // nodes from the end joined under the next node down.
    static adaptive_code of_symbols(int symbols);
    // One leaf, symbol 0, that takes no bits; add_symbol grows it.
    static adaptive_code growing();

    // Reads one symbol and counts it.
    int decode(decoding::msb_bit_reader& bits);
    // The writer's side: hands put(bit) the symbol's code, first bit first, and counts it as
    // decode does (the tests' encoders of these methods).
    template <typename Put>
    void encode(int symbol, Put put) {
        int path[2 * 314];
        int length = 0;
        for (int node = leaf_[symbol]; node != 0 && length < 2 * 314; node = parent_[node])
            path[length++] = child_[parent_[node]] == node ? 0 : 1;
        while (length > 0) put(path[--length]);
        count(symbol);
    }
    // Splits the last (lightest) node into itself and a new leaf of weight 0 for `symbol`, then
    // counts the new symbol.
    void add_symbol(int symbol);

  private:
    explicit adaptive_code(std::size_t nodes);
    void count(int symbol);
    int increment(int node);  // gives the parent of the node that gained
    void rebuild();
    void link_children(int node);

    std::vector<std::uint32_t> weight_;
    std::vector<int> child_;  // >= 0: the first child; < 0: the leaf ~symbol
    std::vector<int> parent_;
    std::vector<int> leaf_;  // by symbol
    int nodes_ = 0;          // in use
};

}  // namespace archive::lzh
