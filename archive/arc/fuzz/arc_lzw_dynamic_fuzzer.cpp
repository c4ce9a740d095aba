// libFuzzer target: crunched (8) and squashed (9) LZW; the third byte's low bit picks which.
#include "archive/arc/arc_lzw_dynamic.h"
#include "archive/arc/fuzz/fuzz_decoder_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    bool squash = data[2] & 1;
    return arc_fuzz::run_decoder(data, size, [&](auto input, auto& out) {
        archive::decoding::byte_source source(input.subspan(1));
        if (squash)
            archive::arc::unsquash(source, out);
        else
            archive::arc::uncrunch_dynamic(source, out);
    });
}
