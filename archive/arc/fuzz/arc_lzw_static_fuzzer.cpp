// libFuzzer target: the early crunched methods 5, 6, 7; the third byte picks the method.
#include "archive/arc/arc_lzw_static.h"
#include "archive/arc/fuzz/fuzz_decoder_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    unsigned method = 5 + data[2] % 3;
    return arc_fuzz::run_decoder(data, size, [&](auto input, auto& out) {
        using archive::arc::static_lzw_hash;
        archive::decoding::byte_source source(input.subspan(1));
        archive::arc::uncrunch_static(
            source, method != 5,
            method == 7 ? static_lzw_hash::multiplicative : static_lzw_hash::mid_square, out);
    });
}
