// Small writers for the methods no tool here creates (5, 6, 7 and PAK's), so that the tests can
// make members whose decoding is then checked against the source and, where it reads them,
// against nomarch.
#pragma once

#include "archive/arc/arc_lzw_static.h"
#include "archive/arc/pak_crush.h"
#include "archive/arc/pak_distill.h"
#include "archive/arc/tests/arc_test_support.h"

namespace arc_tests {

// The 0x90-flag packing: runs of 3 to 255 as `byte 0x90 n`, a 0x90 byte as `0x90 0x00`.
bytes rle90_pack(const bytes& data);

// 12-bit hashed LZW, codes in pairs of three bytes.
bytes static_lzw_encode(const bytes& data, archive::arc::static_lzw_hash hash);

// Distilled data: greedy LZ77 matches, a Huffman tree built from the symbol counts.
bytes distill_encode(const bytes& data);

// Crushed data: packing, then the recycling LZW with its two code forms.
bytes crush_encode(const bytes& data);

// LSB-first bit writer.
class bit_writer {
  public:
    void put(std::uint32_t value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) put_bit((value >> i) & 1);
    }
    void put_bit(unsigned bit) {
        if (count_ % 8 == 0) out_.push_back(0);
        out_.back() |= static_cast<std::uint8_t>(bit << (count_ % 8));
        ++count_;
    }
    bytes take() { return out_; }

  private:
    bytes out_;
    std::uint64_t count_ = 0;
};

}  // namespace arc_tests
