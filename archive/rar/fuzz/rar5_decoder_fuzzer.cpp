// Fuzz target: the RAR 5 decoder on arbitrary bytes, as a member and then as the next members
// of a solid stream, must end cleanly and never hand on more than the member's size.
#include <cstdlib>

#include "archive/decoding/byte_source.h"
#include "archive/rar/rar5_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive;
    if (size < 3) return 0;
    // The first two bytes give the members' size (up to 64 KB), the third how many members
    // and the compression version.
    const std::uint64_t unpacked = std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8;
    const int members = 1 + data[2] % 3;
    const unsigned version = data[2] >> 7;
    const std::span<const std::uint8_t> stream(data + 3, size - 3);
    rar::rar5_decoder decoder;
    const std::uint64_t window = rar::rar5_decoder::window_for(128 << 10, unpacked * members);
    for (int member = 0; member < members; ++member) {
        decoding::byte_source source(stream);
        std::uint64_t taken = 0;
        decoder.decode_member(source, version, member > 0, window, unpacked,
                              [&](std::span<const std::uint8_t> bytes) {
                                  taken += bytes.size();
                                  return true;
                              });
        if (taken > unpacked) std::abort();
    }
    return 0;
}
