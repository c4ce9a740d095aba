// libFuzzer target: the squeezed-member decoder (method 4) on arbitrary trees and bits.
#include "machine/extractors/arc/arc_squeeze.h"
#include "machine/extractors/arc/fuzz/fuzz_decoder_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return arc_fuzz::run_decoder(data, size, arc_fuzz::over_bytes(extractors::arc::unsqueeze));
}
