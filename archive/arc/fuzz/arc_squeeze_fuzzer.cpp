// libFuzzer target: the squeezed-member decoder (method 4) on arbitrary trees and bits.
#include "archive/arc/arc_squeeze.h"
#include "archive/arc/fuzz/fuzz_decoder_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return arc_fuzz::run_decoder(data, size, arc_fuzz::over_bytes(archive::arc::unsqueeze));
}
