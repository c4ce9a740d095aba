// The squeezed-member decoder: checks the stored tree is a real tree, then walks it per bit.
//
// Byte grammar of a method 4 member:
//   node_count:u16  { child0:s16 child1:s16 } * node_count  bits
// Node 0 is the root. A child >= 0 is another node (below node_count); a child < 0 is the leaf
// -(child + 1): 0..255 a packed byte, 256 the end of the data. Bits are taken least significant
// first; bit 0 goes to child0. node_count 0 means an empty member. A tree with a node reached
// twice (a cycle or a shared node) or a leaf above 256 is bad data. The end code may be left
// out once the declared size is reached: the bits after it, fewer than 8, are padding.
#include "archive/arc/arc_squeeze.h"

#include <array>
#include <vector>

#include "archive/arc/arc_rle90.h"
#include "archive/decoding/bit_reader.h"

namespace archive::arc {

namespace {

constexpr int end_of_data = 256;
constexpr unsigned most_nodes = 256;

// Every node must be reached from the root exactly once.
void check_tree(const std::vector<std::array<std::int16_t, 2>>& nodes) {
    std::vector<bool> seen(nodes.size(), false);
    std::vector<unsigned> pending{0};
    seen[0] = true;
    while (!pending.empty()) {
        unsigned node = pending.back();
        pending.pop_back();
        for (std::int16_t child : nodes[node]) {
            if (child < 0) {
                if (-(child + 1) > end_of_data)
                    throw decode_failure("Huffman tree leaf out of range");
                continue;
            }
            if (static_cast<unsigned>(child) >= nodes.size())
                throw decode_failure("Huffman tree node out of range");
            if (seen[child]) throw decode_failure("Huffman tree has a cycle");
            seen[child] = true;
            pending.push_back(static_cast<unsigned>(child));
        }
    }
}

}  // namespace

void unsqueeze(decoding::byte_source& input, decoded_output& out) {
    // The little-endian fields read as 16 bits least significant first.
    decoding::lsb_bit_reader bits(input);
    if (bits.bits_left() < 16) throw decode_failure("compressed data ends early");
    unsigned node_count = bits.read(16);
    if (node_count > most_nodes) throw decode_failure("Huffman tree too large");
    if (bits.bits_left() < 32ull * node_count) throw decode_failure("compressed data ends early");
    rle90_expander expander(out);
    if (node_count == 0) return;
    std::vector<std::array<std::int16_t, 2>> nodes(node_count);
    for (unsigned node = 0; node < node_count; ++node) {
        nodes[node][0] = static_cast<std::int16_t>(bits.read(16));
        nodes[node][1] = static_cast<std::int16_t>(bits.read(16));
    }
    check_tree(nodes);

    bool run_count_next = false;  // after the declared size: a 0x90 whose count comes next
    for (;;) {
        // Debian's arc writes no end code: once every byte is out, the bits left in the last
        // byte are padding, which may well decode to more symbols (even a run). They are not
        // read; anything longer than that padding is still data and must end properly.
        if (out.complete() && bits.bits_left() < 8) break;
        int node = 0;
        do {
            if (bits.bits_left() == 0) {
                // Some writers end without the end code once every byte is out.
                if (out.complete()) return;
                throw decode_failure("compressed data ends early");
            }
            node = nodes[node][bits.read(1)];
        } while (node >= 0);
        int value = -(node + 1);
        if (value == end_of_data) break;
        if (out.complete()) {
            // Debian's arc may close a member whose last bytes were a run with one more
            // "0x90 count" for that run, already written out in full: such pairs are skipped.
            // Any other symbol is data the header does not declare.
            if (run_count_next) {
                run_count_next = false;
            } else if (value == 0x90) {
                run_count_next = true;
            } else {
                throw decode_failure("more data than the header declares");
            }
            continue;
        }
        expander.put(static_cast<std::uint8_t>(value));
    }
}

}  // namespace archive::arc
