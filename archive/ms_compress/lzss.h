// COMPRESS.EXE's LZSS: SZDD's method, and KWAJ's method 2 (QBasic's variant of it).
#pragma once

#include <cstddef>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::ms_compress {

inline constexpr std::size_t lzss_window = 4096;
// Where the first byte goes in the window: SZDD's 4096 - 16, QBasic's and KWAJ's 4096 - 18.
inline constexpr std::size_t szdd_start = lzss_window - 16;
inline constexpr std::size_t qbasic_start = lzss_window - 18;

// Decodes from compressed into out (made with a history of lzss_window) until the declared
// size is reached or the data ends; whether the size was reached is the reader's to judge.
archive::decoding::decode_result decode_lzss(archive::decoding::byte_source& compressed,
                                             archive::decoding::bounded_output& out,
                                             std::size_t start);

}  // namespace archive::ms_compress
