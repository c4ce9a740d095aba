// What the fuzz targets of the RAR 1.5 and 2.0 decoders share: arbitrary bytes decoded as a
// member and then as the next members of a solid stream; each must end in a result and hand on
// no more than its size (and exactly its size when it says the member is good).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "archive/decoding/byte_source.h"
#include "archive/rar/rar_unpacker.h"

namespace archive::rar {

inline int fuzz_unpacker(std::unique_ptr<rar_unpacker> unpacker, const std::uint8_t* data,
                         std::size_t size) {
    if (size < 3) return 0;
    // The first two bytes give the members' size (up to 1 MB), the third how many members
    // and the dictionary they declare.
    const std::uint64_t unpacked = (std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8) << 4;
    const int members = 1 + data[2] % 3;
    const std::uint32_t dictionary = 0x10000u << (data[2] >> 5);
    const std::span<const std::uint8_t> stream(data + 3, size - 3);
    for (int member = 0; member < members; ++member) {
        decoding::byte_source source(stream);
        member_sink sink(nullptr, unpacked);
        const auto result = unpacker->decode_member(source, unpacked, member > 0, dictionary, sink);
        if (sink.taken() > unpacked || (result.ok() && sink.taken() != unpacked)) std::abort();
    }
    return 0;
}

}  // namespace archive::rar
