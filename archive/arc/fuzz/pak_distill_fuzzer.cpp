// libFuzzer target: the distilled-member decoder (PAK method 11) on arbitrary trees and codes.
#include "archive/arc/fuzz/fuzz_decoder_harness.h"
#include "archive/arc/pak_distill.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return arc_fuzz::run_decoder(data, size, arc_fuzz::over_bytes(archive::arc::undistill));
}
