// Fuzz target: the RAR 1.5 decoder on arbitrary bytes, as a member and then as the next
// members of a solid stream.
#include "archive/rar/fuzz/rar_unpacker_fuzz_run.h"
#include "archive/rar/rar15_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return archive::rar::fuzz_unpacker(archive::rar::make_rar15_unpacker(), data, size);
}
