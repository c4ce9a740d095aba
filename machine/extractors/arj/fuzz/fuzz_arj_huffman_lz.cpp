// Fuzz target: ARJ's huffman lz decoder on arbitrary bytes must end cleanly, never giving more than
// the original size.
#include "machine/extractors/arj/fuzz/arj_fuzz_support.h"
#include "machine/extractors/arj/huffman_lz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace extractors::arj;
    const std::uint64_t original_size = fuzz_original_size(data, size);
    const std::span<const std::uint8_t> compressed = fuzz_compressed_bytes(data, size);
    discarding_sink sink;
    decode_huffman_lz(compressed, original_size, sink);
    if (sink.taken > original_size) __builtin_trap();
    return 0;
}
