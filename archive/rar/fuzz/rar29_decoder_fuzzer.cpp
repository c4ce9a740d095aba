// Fuzz target: the RAR 2.9 decoder on arbitrary bytes, as a member and then as the next member
// of a solid set, must end cleanly and never hand on more than the member's size.
#include <cstdlib>

#include "archive/decoding/byte_source.h"
#include "archive/rar/rar29_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive;
    if (size < 3) return 0;
    // The first two bytes give the members' size (up to 64 KB), the third how many members.
    const std::uint64_t unpacked = std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8;
    const int members = 1 + data[2] % 3;
    const std::span<const std::uint8_t> stream(data + 3, size - 3);
    rar::rar29_decoder decoder;
    for (int member = 0; member < members; ++member) {
        decoding::byte_source source(stream);
        rar::member_sink sink(nullptr, unpacked);
        decoder.decode(source, unpacked, 64 << 10, sink);
        if (sink.taken() > unpacked) std::abort();
    }
    return 0;
}
