// The adaptive Huffman code of LZH's dynamic methods: its start, its growth, counting a symbol
// and the rebuild that halves the weights.
#include "archive/lzh/lzh_adaptive_code.h"

#include <utility>

namespace archive::lzh {

namespace {

constexpr std::uint32_t rebuild_at = 0x8000;
constexpr int most_positions = 128;  // symbols a growing code may hold

}  // namespace

adaptive_code::adaptive_code(std::size_t nodes)
    : weight_(nodes), child_(nodes), parent_(nodes), leaf_((nodes + 1) / 2) {}

adaptive_code adaptive_code::of_symbols(int symbols) {
    adaptive_code code(static_cast<std::size_t>(2 * symbols - 1));
    code.nodes_ = 2 * symbols - 1;
    for (int symbol = 0; symbol < symbols; ++symbol) {
        const int node = 2 * symbols - 2 - symbol;
        code.weight_[node] = 1;
        code.child_[node] = ~symbol;
        code.leaf_[symbol] = node;
    }
    for (int node = symbols - 2, first = 2 * symbols - 2; node >= 0; --node, first -= 2) {
        code.weight_[node] = code.weight_[first] + code.weight_[first - 1];
        code.child_[node] = first;
        code.parent_[first] = code.parent_[first - 1] = node;
    }
    return code;
}

adaptive_code adaptive_code::growing() {
    adaptive_code code(2 * most_positions - 1);
    code.nodes_ = 1;
    code.weight_[0] = 1;
    code.child_[0] = ~0;
    code.leaf_[0] = 0;
    return code;
}

int adaptive_code::decode(decoding::msb_bit_reader& bits) {
    int node = 0;
    while (child_[node] >= 0) node = child_[node] - static_cast<int>(bits.read(1));
    const int symbol = ~child_[node];
    count(symbol);
    return symbol;
}

void adaptive_code::add_symbol(int symbol) {
    if (symbol >= most_positions || nodes_ + 2 > static_cast<int>(weight_.size())) return;
    const int last = nodes_ - 1;
    const int moved = last + 1, added = last + 2;
    child_[moved] = child_[last];
    leaf_[~child_[moved]] = moved;
    weight_[moved] = weight_[last];
    child_[added] = ~symbol;
    weight_[added] = 0;
    leaf_[symbol] = added;
    child_[last] = added;
    parent_[moved] = parent_[added] = last;
    nodes_ += 2;
    // The root's weight is the count of symbols read less one once it is no leaf: a root that
    // was the one leaf gives that one back.
    if (last == 0) --weight_[0];
    count(symbol);
}

void adaptive_code::count(int symbol) {
    if (weight_[0] == rebuild_at) rebuild();
    for (int node = leaf_[symbol]; node != 0;) node = increment(node);
    ++weight_[0];  // the root, which never trades places, even when it is the one leaf
}

int adaptive_code::increment(int node) {
    // The lowest-numbered node of the same weight; the root (0) takes no part.
    int leader = node;
    while (leader > 1 && weight_[leader - 1] == weight_[node]) --leader;
    if (leader != node) {
        std::swap(child_[node], child_[leader]);
        link_children(node);
        link_children(leader);
        node = leader;
    }
    ++weight_[node];
    return parent_[node];
}

void adaptive_code::link_children(int node) {
    if (child_[node] < 0) {
        leaf_[~child_[node]] = node;
    } else {
        parent_[child_[node]] = parent_[child_[node] - 1] = node;
    }
}

void adaptive_code::rebuild() {
    // The leaves, in their order, to the front, their weights halved.
    int leaves = 0;
    for (int node = 0; node < nodes_; ++node) {
        if (child_[node] >= 0) continue;
        weight_[leaves] = (weight_[node] + 1) / 2;
        child_[leaves] = child_[node];
        ++leaves;
    }
    if (leaves == 1) return;
    // From the end: the lightest pair not yet joined is (pair, pair + 1); its parent goes in
    // before the leaves no heavier than it, which move behind it.
    int next_leaf = leaves - 1;
    int place = nodes_ - 1;
    int pair = nodes_ - 2;
    auto move_leaf = [&] {
        weight_[place] = weight_[next_leaf];
        child_[place] = child_[next_leaf];
        --place;
        --next_leaf;
    };
    while (place >= 0) {
        while (place >= pair) move_leaf();
        const std::uint32_t joined = weight_[pair] + weight_[pair + 1];
        int lighter = 0;  // the first leaf left that is no heavier than the pair
        while (lighter <= next_leaf && weight_[lighter] > joined) ++lighter;
        while (next_leaf >= lighter) move_leaf();
        weight_[place] = joined;
        child_[place] = pair + 1;
        --place;
        pair -= 2;
    }
    for (int node = 0; node < nodes_; ++node) link_children(node);
}

}  // namespace archive::lzh
