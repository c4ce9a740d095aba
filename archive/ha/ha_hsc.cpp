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

namespace archive::ha {

using archive::decoding::bounded_output;
using archive::decoding::byte_source;
using archive::decoding::decode_result;

namespace {

constexpr std::uint16_t none = 0xFFFF;
constexpr int longest_context = 4;
constexpr std::uint16_t context_count = 10000;
constexpr std::uint16_t entry_count = 32760;
constexpr std::size_t hash_size = 16384;
constexpr std::uint16_t rare = 3;              // counts below this feed the escape's weight
constexpr std::uint16_t largest_total = 8000;  // a context's total that halves its counts
constexpr std::uint8_t refresh_start = 4;
constexpr std::uint8_t first_escape_limit = 32;
constexpr std::uint8_t sure_run = 5;    // bytes without an escape before counts are scaled
constexpr std::uint8_t sure_small = 4;  // a total this small is scaled further
constexpr std::uint8_t sure_most = 10;
constexpr int escape_symbol = 256;

struct hsc_model {
    // Per context.
    std::array<std::uint8_t, 4> text[context_count];  // its bytes, the latest first
    std::uint8_t length[context_count];               // 0-4, or 0xFF while unused
    std::uint8_t distinct[context_count];             // entries in its list after its own (0-255)
    std::uint16_t total[context_count];
    std::uint8_t rare_count[context_count];
    std::uint8_t refresh[context_count];
    std::uint16_t hash_next[context_count];
    std::uint16_t older[context_count], newer[context_count];  // the use order
    // Per list entry; entry c < context_count is context c's first.
    std::uint16_t count[entry_count];
    std::uint8_t byte[entry_count];
    std::uint16_t next[entry_count];

    std::uint16_t hash_head[hash_size];
    std::uint16_t hash_step[hash_size];  // fixed pseudo-random values the hash chains through
    std::uint16_t newest = 0, oldest = context_count - 1;
    std::uint16_t free_entries = context_count;
    std::uint16_t thinned = 0;  // the last context whose entries were thinned
    std::array<std::uint8_t, 4> current{};
    int longest_made = longest_context;
    int longest_left = context_count / 4;  // longest contexts recycled before none are made

    // The bytes masked out while escaping, and the stack of them to clear.
    std::uint8_t masked[256];
    std::uint8_t mask_stack[256];
    int masked_count = 0;

    std::uint8_t sure = 0;  // bytes decoded without an escape, in a row
    std::uint8_t first_escapes[longest_context + 1];

    // The contexts tried for this byte (the top bit: it escaped, and `at` is its last entry),
    // and the entry of the byte in each.
    int tried = 0;
    std::uint16_t tried_context[longest_context + 1];
    std::uint16_t tried_entry[longest_context + 1];
    std::uint16_t search_hash[longest_context + 1];
    int search_length = 0;

    hsc_model() {
        for (auto& head : hash_head) head = none;
        for (std::uint16_t c = 0; c < context_count; ++c) {
            newer[c] = static_cast<std::uint16_t>(c - 1);
            older[c] = static_cast<std::uint16_t>(c + 1);
            length[c] = 0xFF;
            next[c] = none;
        }
        for (std::uint16_t e = context_count; e < entry_count - 1; ++e)
            next[e] = static_cast<std::uint16_t>(e + 1);
        next[entry_count - 1] = none;
        for (auto& m : masked) m = 0;
        first_escapes[0] = first_escape_limit / 2;
        for (int l = 1; l <= longest_context; ++l) first_escapes[l] = first_escape_limit / 2 - 1;
        search_hash[0] = 0;
        // The minimal standard generator (16807 z mod 2^31 - 1) from 10, by Schrage's method.
        std::int32_t z = 10;
        constexpr std::int32_t m = 2147483647, a = 16807, q = m / a, r = m % a;
        for (auto& step : hash_step) {
            const std::int32_t t = a * (z % q) - r * (z / q);
            z = t > 0 ? t : t + m;
            step = static_cast<std::uint16_t>(z) & (hash_size - 1);
        }
    }

    std::uint16_t hash(const std::array<std::uint8_t, 4>& bytes, int of_length) const {
        std::uint16_t h = 0;
        for (int i = 0; i < of_length; ++i)
            h = hash_step[i == 0 ? bytes[0] : (bytes[i] + h) & (hash_size - 1)];
        return h;
    }

    void mask(std::uint8_t b) {
        mask_stack[masked_count++] = b;
        masked[b] = 1;
    }

    void move_to_front(std::uint16_t c) {
        if (c == newest) return;
        if (c == oldest) {
            oldest = newer[c];
        } else {
            newer[older[c]] = newer[c];
            older[newer[c]] = older[c];
        }
        newer[newest] = c;
        older[c] = newest;
        newest = c;
    }

    void free_list_of(std::uint16_t c) {
        if (next[c] == none) return;
        std::uint16_t last = next[c];
        while (next[last] != none) last = next[last];
        next[last] = free_entries;
        free_entries = next[c];
    }

    // Recycles the context used longest ago as the current context of this length, first
    // followed by b.
    void make_context(int of_length, std::uint8_t b) {
        const std::uint16_t c = oldest;
        oldest = newer[c];
        newer[newest] = c;
        older[c] = newest;
        newest = c;
        if (length[c] != 0xFF) {
            if (length[c] == longest_context && --longest_left == 0)
                longest_made = longest_context - 1;
            const std::uint16_t h = hash(text[c], length[c]);
            if (hash_head[h] == c) {
                hash_head[h] = hash_next[c];
            } else {
                std::uint16_t before = hash_head[h];
                while (hash_next[before] != c) before = hash_next[before];
                hash_next[before] = hash_next[c];
            }
            free_list_of(c);
        }
        next[c] = none;
        rare_count[c] = 1;
        total[c] = 1;
        count[c] = 1;
        byte[c] = b;
        refresh[c] = refresh_start;
        distinct[c] = 0;
        length[c] = static_cast<std::uint8_t>(of_length);
        text[c] = current;
        const std::uint16_t h = hash(current, of_length);
        hash_next[c] = hash_head[h];
        hash_head[h] = c;
    }

    // Thins the entries of the next context with a list that is not being updated now: counts
    // divided by the smallest plus one, those that come to 0 freed.
    void thin_entries() {
        for (;;) {
            do {
                if (++thinned == context_count) thinned = 0;
            } while (next[thinned] == none);
            bool in_use = false;
            for (int i = 0; i <= tried; ++i)
                in_use = in_use || (tried_context[i] & 0x7FFF) == thinned;
            if (!in_use) break;
        }
        const std::uint16_t c = thinned;
        std::uint16_t divisor = count[c];
        for (std::uint16_t e = next[c]; e != none; e = next[e])
            if (count[e] < divisor) divisor = count[e];
        ++divisor;
        if (count[c] < divisor) {
            // The context's own entry goes: the first entry that stays (or the last) takes its
            // place, and those before it are freed.
            std::uint16_t e = next[c];
            while (count[e] < divisor && next[e] != none) e = next[e];
            count[c] = count[e];
            byte[c] = byte[e];
            const std::uint16_t rest = next[e];
            next[e] = free_entries;
            free_entries = next[c];
            next[c] = rest;
            if (rest == none) {
                distinct[c] = 0;
                total[c] = count[c];
                rare_count[c] = total[c] < rare ? 1 : 0;
                return;
            }
        }
        count[c] = static_cast<std::uint16_t>(count[c] / divisor);
        total[c] = count[c];
        rare_count[c] = total[c] < rare ? 1 : 0;
        distinct[c] = 0;
        for (std::uint16_t before = c, e = next[c]; e != none;) {
            if (count[e] < divisor) {
                next[before] = next[e];
                next[e] = free_entries;
                free_entries = e;
                e = next[before];
            } else {
                ++distinct[c];
                count[e] = static_cast<std::uint16_t>(count[e] / divisor);
                total[c] = static_cast<std::uint16_t>(total[c] + count[e]);
                if (count[e] < rare) ++rare_count[c];
                before = e;
                e = next[e];
            }
        }
    }

    // Every context tried for this byte learns it.
    void learn(std::uint8_t b) {
        while (tried != 0) {
            std::uint16_t e = tried_entry[--tried];
            std::uint16_t c = tried_context[tried];
            if (c & 0x8000) {
                c &= 0x7FFF;
                if (free_entries == none) thin_entries();
                next[e] = free_entries;
                e = free_entries;
                free_entries = next[free_entries];
                next[e] = none;
                count[e] = 1;
                byte[e] = b;
                ++distinct[c];
                ++rare_count[c];
            } else if (++count[e] == rare) {
                --rare_count[c];
            }
            total[c] = static_cast<std::uint16_t>(total[c] + 1);
            if ((count[e] << 1) < total[c] / (distinct[c] + 1)) {
                --refresh[c];
            } else if (refresh[c] < refresh_start) {
                ++refresh[c];
            }
            if (refresh[c] == 0 || total[c] >= largest_total) {
                ++refresh[c];
                rare_count[c] = 0;
                total[c] = 0;
                for (std::uint16_t i = c; i != none; i = next[i]) {
                    if (count[i] > 1) {
                        count[i] >>= 1;
                        total[c] = static_cast<std::uint16_t>(total[c] + count[i]);
                        if (count[i] < rare) ++rare_count[c];
                    } else {
                        total[c] = static_cast<std::uint16_t>(total[c] + 1);
                        ++rare_count[c];
                    }
                }
            }
        }
    }

    // The next shorter context known, below search_length; none when there is none left.
    std::uint16_t find_next() {
        for (int l = search_length - 1; l >= 0; --l) {
            for (std::uint16_t c = hash_head[search_hash[l]]; c != none; c = hash_next[c]) {
                if (length[c] != l) continue;
                bool same = true;
                for (int i = 0; i < l; ++i) same = same && current[i] == text[c][i];
                if (same) {
                    search_length = l;
                    return c;
                }
            }
        }
        return none;
    }

    std::uint16_t find_longest() {
        for (int l = 1; l <= longest_context; ++l)
            search_hash[l] =
                hash_step[l == 1 ? current[0]
                                 : (current[l - 1] + search_hash[l - 1]) & (hash_size - 1)];
        tried = 0;
        while (masked_count != 0) masked[mask_stack[--masked_count]] = 0;
        search_length = longest_context + 1;
        return find_next();
    }

    std::uint32_t escape_weight(std::uint32_t escape, std::uint16_t c) const {
        if (total[c] == 1) return first_escapes[length[c]] >= first_escape_limit / 2 ? 2 : 1;
        if (distinct[c] == 255) return 1;
        const std::uint32_t kinds = std::uint32_t{distinct[c]} + 1;
        if (distinct[c] != 0 && (kinds << 1) >= total[c]) {
            escape = static_cast<std::uint16_t>(static_cast<std::int16_t>(
                static_cast<std::int32_t>(escape) * (kinds << 1) / total[c]));
            if (kinds == total[c]) escape += kinds >> 1;
        }
        return static_cast<std::uint16_t>(escape) != 0 ? static_cast<std::uint16_t>(escape) : 1;
    }

    // A byte in context c, the first context tried for it.
    int decode_first(arithmetic_decoder& coder, std::uint16_t c) {
        const std::uint32_t escape = escape_weight(rare_count[c], c);
        std::uint32_t all = total[c];
        int shift = 0;
        if (sure >= sure_run) shift = all <= sure_small && sure == sure_most ? 2 : 1;
        all <<= shift;
        const std::uint16_t at = static_cast<std::uint16_t>(coder.threshold(all + escape) >> shift);
        std::uint32_t below = 0;
        std::uint16_t e = c;
        for (; e != none; e = next[e]) {
            if (below + count[e] > at) break;
            below += count[e];
        }
        tried = 1;
        if (e != none) {
            coder.narrow(below << shift, (below + count[e]) << shift, all + escape);
            if (total[c] == 1 && first_escapes[length[c]] != 0) --first_escapes[length[c]];
            tried_entry[0] = e;
            tried_context[0] = c;
            if (sure < sure_most) ++sure;
            return byte[e];
        }
        coder.narrow(all, all + escape, all + escape);
        if (total[c] == 1 && first_escapes[length[c]] < first_escape_limit)
            ++first_escapes[length[c]];
        std::uint16_t last = c;
        for (std::uint16_t i = c; i != none; last = i, i = next[i]) mask(byte[i]);
        tried_context[0] = 0x8000 | c;
        tried_entry[0] = last;
        sure = 0;
        return escape_symbol;
    }

    // A byte in context c after an escape from a longer one: the bytes offered there masked.
    int decode_rest(arithmetic_decoder& coder, std::uint16_t c) {
        std::uint32_t all = 0, escape = 0;
        for (std::uint16_t i = c; i != none; i = next[i]) {
            if (masked[byte[i]]) continue;
            all += count[i];
            if (count[i] < rare) ++escape;
        }
        escape = escape_weight(escape, c);
        const std::uint16_t at = coder.threshold(all + escape);
        std::uint32_t below = 0;
        std::uint16_t e = c;
        for (; e != none; e = next[e]) {
            if (masked[byte[e]]) continue;
            if (below + count[e] > at) break;
            below += count[e];
        }
        if (e != none) {
            coder.narrow(below, below + count[e], all + escape);
            if (total[c] == 1 && first_escapes[length[c]] != 0) --first_escapes[length[c]];
            tried_entry[tried] = e;
            tried_context[tried++] = c;
            ++sure;
            return byte[e];
        }
        coder.narrow(all, all + escape, all + escape);
        if (total[c] == 1 && first_escapes[length[c]] < first_escape_limit)
            ++first_escapes[length[c]];
        std::uint16_t last = c;
        for (std::uint16_t i = c; i != none; last = i, i = next[i])
            if (!masked[byte[i]]) mask(byte[i]);
        tried_context[tried] = 0x8000 | c;
        tried_entry[tried++] = last;
        return escape_symbol;
    }

    // A byte no context offered: each byte not masked with count 1, and the end symbol.
    int decode_new(arithmetic_decoder& coder) {
        const std::uint32_t all = 257 - static_cast<std::uint32_t>(masked_count);
        const std::uint16_t at = coder.threshold(all);
        std::uint32_t below = 0;
        int b = 0;
        for (; b < 256; ++b) {
            if (masked[b]) continue;
            if (below + 1 > at) break;
            ++below;
        }
        coder.narrow(below, below + 1, all);
        return b;
    }
};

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
        const int shortest_missing = c == none ? 0 : m.length[c] + 1;
        int symbol = escape_symbol;
        for (;;) {
            if (c == none) {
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
