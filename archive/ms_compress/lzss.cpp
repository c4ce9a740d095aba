// The LZSS of COMPRESS.EXE:
//
//   data  := group ...            the data ends where the file does, or with the declared size
//   group := flags:u8 item{8}     flags' bits from the lowest: 1 literal, 0 match
//   item  := literal:u8 | position-low:u8 (position-high:4 length-3:4)
//
// The 4,096-byte window starts full of blanks, its first byte written at `start`; a match
// copies 3 to 18 bytes from the window's absolute position, which is a distance back from the
// byte being written (0 being 4,096 back, a blank until the window has been filled once).
#include "archive/ms_compress/lzss.h"

namespace archive::ms_compress {

namespace decoding = archive::decoding;

decoding::decode_result decode_lzss(decoding::byte_source& compressed,
                                    decoding::bounded_output& out, std::size_t start) {
    out.set_window_fill(' ');
    std::span<const std::uint8_t> piece = compressed.next();
    std::size_t at = 0;
    // The next byte, or -1 at the end of the data.
    const auto next_byte = [&]() -> int {
        if (at == piece.size()) {
            piece = compressed.next();
            at = 0;
            if (piece.empty()) return -1;
        }
        return piece[at++];
    };
    const auto too_much = [&] { return out.refused() ? decoding::refused() : out.finish(); };
    while (!out.reached()) {
        const int flags = next_byte();
        if (flags < 0) break;
        for (int bit = 0; bit < 8 && !out.reached(); ++bit) {
            if (flags & (1 << bit)) {
                const int literal = next_byte();
                if (literal < 0) return out.finish();
                if (!out.put(static_cast<std::uint8_t>(literal))) return too_much();
                continue;
            }
            const int low = next_byte();
            const int high = next_byte();
            if (high < 0) return out.finish();
            const std::size_t position = static_cast<std::size_t>(low | (high & 0xF0) << 4);
            const std::size_t length = static_cast<std::size_t>(high & 0x0F) + 3;
            const std::size_t here = (start + out.produced()) % lzss_window;
            std::size_t distance = (here - position) % lzss_window;
            if (distance == 0) distance = lzss_window;
            const std::size_t fits = std::min<std::uint64_t>(length, out.room());
            if (!out.copy(distance, fits)) return too_much();
        }
    }
    return out.finish();
}

}  // namespace archive::ms_compress
