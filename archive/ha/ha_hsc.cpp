// HSC decoding. The model remembers up to 10,000 contexts (the last 0 to 4 bytes), found through
// a hash of their bytes, each with a list of the bytes seen after it and their counts (32,760
// list entries in all, the context's own entry first). A byte is decoded in the longest context
// known; when it is not in that context's list the escape is decoded and the next shorter known
// context is tried with the bytes already offered masked out, down to a flat code of every byte
// not yet offered, whose escape ends the member. Then every context tried learns the byte, and
// contexts of the lengths missing are made, each taking the place of the one used longest ago.
// The escape's weight follows how often each context escaped (its entries with counts below 3,
// corrected by the ratio of distinct bytes to total count); after several bytes in a row without
// an escape, counts are scaled up against it. When the entries run out, those of a context not
// in use are thinned.
#include "archive/ha/ha_hsc.h"

#include <array>
#include <memory>

#include "archive/ha/ha_arithmetic.h"
#include "archive/ha/ha_hsc_model.h"

namespace archive::ha {

using archive::decoding::bounded_output;
using archive::decoding::byte_source;
using archive::decoding::decode_result;

namespace {

// A decoder that needs more than this many bytes past the data is reading a member cut short.
constexpr std::uint32_t most_bytes_past_end = 3;

}  // namespace

decode_result decode_hsc(byte_source& data, bounded_output& out) {
    auto model = std::make_unique<hsc_model>();
    hsc_model& m = *model;
    arithmetic_decoder coder(data);
    for (;;) {
        if (coder.bytes_past_end() > most_bytes_past_end || coder.read_failed())
            return archive::decoding::damaged("the archive ends inside its data");
        std::uint16_t c = m.find_longest();
        const int shortest_missing = c == hsc_none ? 0 : m.length[c] + 1;
        int symbol = escape_symbol;
        for (;;) {
            if (c == hsc_none) {
                symbol = m.decode_new(coder);
                break;
            }
            symbol = m.masked_count != 0 ? m.decode_rest(coder, c) : m.decode_first(coder, c);
            if (coder.broken()) break;
            if (symbol != escape_symbol) {
                m.move_to_front(c);
                break;
            }
            c = m.find_next();
        }
        if (coder.broken()) return archive::decoding::damaged("its packed data is damaged");
        if (symbol == escape_symbol) return out.finish();
        const auto b = static_cast<std::uint8_t>(symbol);
        m.learn(b);
        for (int l = m.longest_made; l >= shortest_missing; --l) m.make_context(l, b);
        if (!out.put(b)) {
            if (out.refused()) return archive::decoding::refused();
            return archive::decoding::damaged("longer than its header declares");
        }
        m.current = {b, m.current[0], m.current[1], m.current[2]};
    }
}

}  // namespace archive::ha
