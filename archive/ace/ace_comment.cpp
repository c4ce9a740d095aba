// A comment's grammar, in the swapped 32-bit words of the member data:
//
//   comment := size:15 widths (of LZ77's 284 main symbols) symbol*   until size bytes are out
//   symbol  := 0..255 a byte | 256.. a copy of symbol-256+2 bytes from where the pair of bytes
//              last seen with the same sum as the last two began (0 before any)
//
// The table of where each sum (0..510) was last seen is updated at every symbol once two bytes
// are out.
#include "archive/ace/ace_comment.h"

#include <array>
#include <cstdint>
#include <vector>

#include "archive/ace/ace_bit_stream.h"
#include "archive/ace/ace_huffman.h"
#include "archive/decoding/byte_source.h"

namespace archive::ace {

std::optional<std::string> unpack_comment(std::string_view packed) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
    archive::decoding::memory_input memory(bytes);
    word_swapped_input input({{&memory, 0, bytes.size()}});
    archive::decoding::byte_source source(input, 0, input.size());
    bits stream(source);
    const std::size_t size = stream.read(15);
    ace_code<11> code;
    if (!code.read(stream, 284)) return std::nullopt;
    std::string text;
    text.reserve(size);
    std::array<std::uint16_t, 511> last_seen{};
    while (text.size() < size) {
        std::size_t from = 0;
        if (text.size() > 1) {
            const auto sum = static_cast<std::uint8_t>(text[text.size() - 1]) +
                             static_cast<std::uint8_t>(text[text.size() - 2]);
            from = last_seen[static_cast<std::size_t>(sum)];
            last_seen[static_cast<std::size_t>(sum)] = static_cast<std::uint16_t>(text.size());
        }
        const int symbol = code.decode(stream);
        if (symbol < 0 || stream.overrun()) return std::nullopt;
        if (symbol < 256) {
            text.push_back(static_cast<char>(symbol));
            continue;
        }
        for (int i = 0; i < symbol - 256 + 2 && text.size() < size; ++i)
            text.push_back(text[from + static_cast<std::size_t>(i)]);
    }
    return text;
}

}  // namespace archive::ace
