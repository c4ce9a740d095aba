// Fuzz target: ARJ's huffman lz decoder on arbitrary bytes must end cleanly, never giving more than
// the original size.
#include "archive/arj/fuzz/arj_fuzz_support.h"
#include "archive/arj/huffman_lz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive::arj;
    fuzz_decoder(decode_arj_huffman_lz, huffman_lz_history, data, size);
    return 0;
}
