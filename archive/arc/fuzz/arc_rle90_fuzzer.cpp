// libFuzzer target: the 0x90-flag run packing (method 3).
#include "archive/arc/arc_rle90.h"
#include "archive/arc/fuzz/fuzz_decoder_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return arc_fuzz::run_decoder(data, size, arc_fuzz::over_bytes(archive::arc::unpack_rle90));
}
