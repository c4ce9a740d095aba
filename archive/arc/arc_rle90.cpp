// Run expansion for the 0x90-flag packing, and method 3 (packed) built on it.
#include "archive/arc/arc_rle90.h"

#include <array>
#include <cstring>

namespace archive::arc {

void rle90_expander::repeat(std::uint8_t count) {
    if (last_ < 0) throw decode_failure("a run repeats nothing");
    std::uint64_t more = count - 1u;
    if (more > out_.room()) throw decode_failure("a run passes the declared size");
    std::array<std::uint8_t, 256> run;
    run.fill(static_cast<std::uint8_t>(last_));
    out_.put(std::span<const std::uint8_t>(run.data(), more));
}

void rle90_expander::put_long(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (after_flag_) {
            put(bytes.front());
            bytes = bytes.subspan(1);
            continue;
        }
        const void* flag = std::memchr(bytes.data(), 0x90, bytes.size());
        const std::size_t plain =
            flag ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(flag) - bytes.data())
                 : bytes.size();
        if (plain > 0) {
            out_.put(bytes.first(plain));
            last_ = bytes[plain - 1];
            bytes = bytes.subspan(plain);
        }
        if (!bytes.empty()) {
            after_flag_ = true;
            bytes = bytes.subspan(1);
        }
    }
}

void unpack_rle90(decoding::byte_source& input, decoded_output& out) {
    rle90_expander expander(out);
    for (auto piece = input.next(); !piece.empty(); piece = input.next()) expander.put(piece);
}

}  // namespace archive::arc
