// The 12-bit hashed LZW of the early crunched members.
//
// Byte grammar of a method 5, 6 or 7 member:
//   codes := { code_pair } [ code_half ]
//   code_pair := b0 b1 b2     first code  = b0 << 4 | b1 >> 4,  second = (b1 & 0x0F) << 8 | b2
//   code_half := b0 b1        one last code = b0 << 4 | b1 >> 4 (low nibble of b1 unused)
// The table starts with the 256 bytes, each added as (no predecessor, byte) by the hash. Each
// code names a table slot; after every code but the first, (previous code, first byte of this
// code's string) is added while the table has room. A code whose slot is still empty is the
// previous string plus its own first byte, and the entry added for it must land on that slot.
//
// Slot choice for (p, f), sums taken in 16 bits:
//   mid-square (5, 6):     s = ((p + f) | 0x0800)^2 as 32 bits;  slot = (s >> 6) & 0x0FFF
//   multiplicative (7):    slot = ((p + f) * 15073) & 0x0FFF
// A taken slot sends the entry down that slot's chain: from the chain's last slot + 101, the
// first free slot upwards (wrapping at 4,096) is used and linked to the chain.
#include "archive/arc/arc_lzw_static.h"

#include <memory>
#include <vector>

#include "archive/arc/arc_rle90.h"
#include "archive/decoding/bit_reader.h"

namespace archive::arc {

static_lzw_table::static_lzw_table(static_lzw_hash hash) : hash_(hash) {
    for (unsigned byte = 0; byte < 256; ++byte)
        add(no_predecessor, static_cast<std::uint8_t>(byte));
}

unsigned static_lzw_table::home_slot(std::uint16_t predecessor, std::uint8_t follower) const {
    std::uint32_t sum = (predecessor + follower) & 0xFFFF;
    if (hash_ == static_lzw_hash::multiplicative) return (sum * 15073u) & 0x0FFF;
    std::uint32_t square = (sum | 0x0800) & 0xFFFF;
    square *= square;
    return (square >> 6) & 0x0FFF;
}

unsigned static_lzw_table::add(std::uint16_t predecessor, std::uint8_t follower) {
    unsigned slot = home_slot(predecessor, follower);
    if (used_[slot]) {
        while (next_[slot] != 0) slot = next_[slot];
        unsigned probe = (slot + 101) & 0x0FFF;
        while (used_[probe]) probe = (probe + 1) & 0x0FFF;
        next_[slot] = static_cast<std::uint16_t>(probe);
        slot = probe;
    }
    used_[slot] = true;
    predecessor_[slot] = predecessor;
    follower_[slot] = follower;
    ++count_;
    return slot;
}

int static_lzw_table::find(std::uint16_t predecessor, std::uint8_t follower) const {
    unsigned slot = home_slot(predecessor, follower);
    for (unsigned steps = 0; steps <= size; ++steps) {
        if (!used_[slot]) return -1;
        if (predecessor_[slot] == predecessor && follower_[slot] == follower)
            return static_cast<int>(slot);
        if (next_[slot] == 0) return -1;
        slot = next_[slot];
    }
    return -1;
}

namespace {

// The pairs and the half are 12-bit codes read most significant bit first; the half's unused
// low nibble is fewer than 12 bits and ends the codes.
class twelve_bit_codes {
  public:
    explicit twelve_bit_codes(decoding::byte_source& bytes) : bits_(bytes) {}
    // False at the end of the data.
    bool next(unsigned& code) {
        if (bits_.bits_left() < 12) return false;
        code = bits_.read(12);
        return true;
    }

  private:
    decoding::msb_bit_reader bits_;
};

template <class Sink>
void decode_static(decoding::byte_source& input, static_lzw_hash hash, Sink& out) {
    auto table = std::make_unique<static_lzw_table>(hash);
    twelve_bit_codes codes(input);
    std::vector<std::uint8_t> text;
    text.reserve(static_lzw_table::size + 1);

    unsigned code = 0;
    if (!codes.next(code)) return;
    if (!table->used(code) || table->predecessor(code) != static_lzw_table::no_predecessor)
        throw decode_failure("LZW code out of range");
    unsigned previous = code;
    std::uint8_t first = table->follower(code);
    out.put(first);

    while (codes.next(code)) {
        bool unseen = !table->used(code);
        if (unseen && table->full()) throw decode_failure("LZW code out of range");
        text.clear();
        unsigned walk = code;
        if (unseen) {
            text.push_back(first);
            walk = previous;
        }
        while (table->predecessor(walk) != static_lzw_table::no_predecessor) {
            if (text.size() > static_lzw_table::size) throw decode_failure("LZW string loops");
            text.push_back(table->follower(walk));
            walk = table->predecessor(walk);
        }
        first = table->follower(walk);
        text.push_back(first);
        for (auto at = text.rbegin(); at != text.rend(); ++at) out.put(*at);

        if (!table->full()) {
            unsigned slot = table->add(static_cast<std::uint16_t>(previous), first);
            if (unseen && slot != code) throw decode_failure("LZW code out of range");
        }
        previous = code;
    }
}

}  // namespace

void uncrunch_static(decoding::byte_source& input, bool packed, static_lzw_hash hash,
                     decoded_output& out) {
    if (packed) {
        rle90_expander expander(out);
        decode_static(input, hash, expander);
    } else {
        decode_static(input, hash, out);
    }
}

}  // namespace archive::arc
