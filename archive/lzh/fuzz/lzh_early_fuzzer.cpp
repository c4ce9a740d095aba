// libFuzzer target for LZH's -lh2- and -lh3- decoders: the bytes after a short head are one
// member's compressed data, decoded by both. Every decode must end cleanly, never pass its
// declared size, and give exactly that size when it says it is complete.
//
// Input: original-size:2 (little endian) compressed bytes.
#include <cstddef>
#include <cstdint>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/test_outputs.h"
#include "archive/lzh/lzh_early_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive;
    using namespace archive::lzh;
    if (size < 2) return 0;
    const std::uint64_t original_size = data[0] | data[1] << 8;
    const decoding::memory_input archive({data, size});
    for (auto decode : {lzh::decode_lh2, lzh::decode_lh3}) {
        decoding::discarding_output output;
        output.open_member("MEMBER", original_size);
        decoding::byte_source source(archive, 2, size - 2);
        decoding::bounded_output out(output, original_size, lzh::early_method_history);
        const auto result = decode(source, out);
        const auto finished = out.finish();
        if (output.overran_declared_size) __builtin_trap();
        if (result.ok() && finished.ok() && output.bytes_taken != original_size) __builtin_trap();
    }
    return 0;
}
