// KWAJ's MSZIP, numbers little-endian:
//
//   data  := block ... 00 00
//   block := length:u16 "CK" deflate[length - 2]
//
// Each block is a whole raw deflate stream of at most 32 KiB of output; its matches may reach
// back into the blocks before it (zlib is given the last 32 KiB as its dictionary).
#include "archive/ms_compress/mszip.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

namespace archive::ms_compress {
namespace {

namespace decoding = archive::decoding;

constexpr std::size_t block_output = 32768;

// Reads exactly out.size() bytes; false at the end of the data.
bool read_exactly(decoding::byte_source& source, std::span<const std::uint8_t>& piece,
                  std::size_t& at, std::span<std::uint8_t> out) {
    for (std::size_t done = 0; done < out.size();) {
        if (at == piece.size()) {
            piece = source.next();
            at = 0;
            if (piece.empty()) return false;
        }
        const std::size_t part = std::min(out.size() - done, piece.size() - at);
        std::memcpy(out.data() + done, piece.data() + at, part);
        done += part;
        at += part;
    }
    return true;
}

struct inflater {
    z_stream stream{};
    bool ready = false;
    inflater() { ready = inflateInit2(&stream, -15) == Z_OK; }
    ~inflater() {
        if (ready) inflateEnd(&stream);
    }
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;
};

}  // namespace

decoding::decode_result decode_mszip(decoding::byte_source& compressed,
                                     decoding::bounded_output& out) {
    inflater zip;
    if (!zip.ready) return decoding::damaged("the inflater cannot be set up");
    std::span<const std::uint8_t> piece;
    std::size_t at = 0;
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> history(block_output);
    std::size_t history_length = 0;
    std::array<std::uint8_t, block_output> decoded;
    for (;;) {
        std::uint8_t length_bytes[2];
        if (!read_exactly(compressed, piece, at, length_bytes))
            return decoding::damaged("the data ends without its end block");
        const std::size_t length = length_bytes[0] | length_bytes[1] << 8;
        if (length == 0) return out.finish();
        if (length < 2) return decoding::damaged("a block too short for its mark");
        block.resize(length);
        if (!read_exactly(compressed, piece, at, block))
            return decoding::damaged("compressed data ends early");
        if (block[0] != 'C' || block[1] != 'K') return decoding::damaged("a block without its CK");
        if (inflateReset(&zip.stream) != Z_OK ||
            (history_length > 0 && inflateSetDictionary(&zip.stream, history.data(),
                                                        static_cast<uInt>(history_length)) != Z_OK))
            return decoding::damaged("the inflater cannot be set up");
        zip.stream.next_in = block.data() + 2;
        zip.stream.avail_in = static_cast<uInt>(length - 2);
        zip.stream.next_out = decoded.data();
        zip.stream.avail_out = static_cast<uInt>(decoded.size());
        const int status = inflate(&zip.stream, Z_FINISH);
        if (status != Z_STREAM_END) return decoding::damaged("bad deflate data");
        const std::size_t produced = decoded.size() - zip.stream.avail_out;
        if (!out.put(std::span(decoded.data(), produced)))
            return out.refused() ? decoding::refused()
                                 : decoding::damaged("more data than the header declares");
        // The history: the last 32 KiB of everything so far.
        if (produced >= block_output) {
            std::memcpy(history.data(), decoded.data(), block_output);
            history_length = block_output;
        } else {
            const std::size_t kept = std::min(history_length, block_output - produced);
            std::memmove(history.data(), history.data() + history_length - kept, kept);
            std::memcpy(history.data() + kept, decoded.data(), produced);
            history_length = kept + produced;
        }
    }
}

}  // namespace archive::ms_compress
