// Small writers for the methods no tool here creates (5, 6, 7 and PAK's), so that the tests can
// make members whose decoding is then checked against the source and, where it reads them,
// against nomarch.
#pragma once

#include "arc_lzw_static.h"
#include "arc_test_support.h"

namespace arc_tests {

// The 0x90-flag packing: runs of 3 to 255 as `byte 0x90 n`, a 0x90 byte as `0x90 0x00`.
bytes rle90_pack(const bytes& data);

// 12-bit hashed LZW, codes in pairs of three bytes.
bytes static_lzw_encode(const bytes& data, extractors::arc::static_lzw_hash hash);

}  // namespace arc_tests
