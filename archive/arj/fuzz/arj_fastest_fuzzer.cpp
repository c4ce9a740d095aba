// Fuzz target: ARJ's fastest decoder on arbitrary bytes must end cleanly, never giving more than
// the original size.
#include "archive/arj/fastest_decoder.h"
#include "archive/arj/fuzz/arj_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive::arj;
    fuzz_decoder(decode_fastest, fastest_history, data, size);
    return 0;
}
