// Methods 5, 6 and 7 (the early crunched members): LZW with fixed 12-bit codes over a
// 4,096-slot string table filled by hashing. 5 has no packing, 6 and 7 pack first; 7 uses the
// faster hash.
#pragma once

#include <cstdint>
#include <span>

#include "archive/arc/arc_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::arc {

enum class static_lzw_hash { mid_square, multiplicative };

// The string table both the writer and the reader of these members keep: entries go to the
// slot their hash picks, or along a chain of probed slots when that slot is taken.
class static_lzw_table {
  public:
    static constexpr unsigned size = 4096;
    static constexpr std::uint16_t no_predecessor = 0xFFFF;

    explicit static_lzw_table(static_lzw_hash hash);

    // Adds (predecessor, follower) and returns its slot; the table must not be full.
    unsigned add(std::uint16_t predecessor, std::uint8_t follower);
    // The slot holding (predecessor, follower), or -1.
    int find(std::uint16_t predecessor, std::uint8_t follower) const;

    bool full() const { return count_ == size; }
    bool used(unsigned slot) const { return used_[slot]; }
    std::uint16_t predecessor(unsigned slot) const { return predecessor_[slot]; }
    std::uint8_t follower(unsigned slot) const { return follower_[slot]; }

  private:
    unsigned home_slot(std::uint16_t predecessor, std::uint8_t follower) const;

    static_lzw_hash hash_;
    unsigned count_ = 0;
    bool used_[size] = {};
    std::uint16_t next_[size] = {};  // 0: end of chain (slot 0 never follows another)
    std::uint16_t predecessor_[size] = {};
    std::uint8_t follower_[size] = {};
};

void uncrunch_static(decoding::byte_source& input, bool packed, static_lzw_hash hash,
                     decoded_output& out);

}  // namespace archive::arc
