// libFuzzer target: the crushed-member decoder (PAK method 10) on arbitrary codes.
#include "archive/arc/fuzz/fuzz_decoder_harness.h"
#include "archive/arc/pak_crush.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return arc_fuzz::run_decoder(data, size, arc_fuzz::over_bytes(archive::arc::uncrush));
}
