// Fuzz target: the reduce decoder on arbitrary bytes.
#include "archive/zip/legacy/fuzz/zip_legacy_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_zip_legacy_method(2, data, size);
}
