// HSC's model: the contexts, their lists of bytes and counts, the escape and masking rules.
// The decoder and the tests' encoder drive it, one symbol at a time.
#pragma once

#include <array>
#include <cstdint>

#include "archive/ha/ha_arithmetic.h"

namespace archive::ha {

inline constexpr std::uint16_t hsc_none = 0xFFFF;
inline constexpr int hsc_longest_context = 4;
inline constexpr std::uint16_t hsc_context_count = 10000;
inline constexpr std::uint16_t hsc_entry_count = 32760;
inline constexpr std::size_t hsc_hash_size = 16384;
inline constexpr std::uint16_t hsc_rare = 3;  // counts below this feed the escape's weight
inline constexpr std::uint16_t hsc_largest_total =
    8000;  // a context's total that halves its counts
inline constexpr std::uint8_t hsc_refresh_start = 4;
inline constexpr std::uint8_t hsc_first_escape_limit = 32;
inline constexpr std::uint8_t hsc_sure_run = 5;  // bytes without an escape before counts are scaled
inline constexpr std::uint8_t hsc_sure_small = 4;  // a total this small is scaled further
inline constexpr std::uint8_t hsc_sure_most = 10;
inline constexpr int escape_symbol = 256;

struct hsc_model {
    // Per context.
    std::array<std::uint8_t, 4> text[hsc_context_count];  // its bytes, the latest first
    std::uint8_t length[hsc_context_count];               // 0-4, or 0xFF while unused
    std::uint8_t distinct[hsc_context_count];  // entries in its list after its own (0-255)
    std::uint16_t total[hsc_context_count];
    std::uint8_t rare_count[hsc_context_count];
    std::uint8_t refresh[hsc_context_count];
    std::uint16_t hash_next[hsc_context_count];
    std::uint16_t older[hsc_context_count], newer[hsc_context_count];  // the use order
    // Per list entry; entry c < hsc_context_count is context c's first.
    std::uint16_t count[hsc_entry_count];
    std::uint8_t byte[hsc_entry_count];
    std::uint16_t next[hsc_entry_count];

    std::uint16_t hash_head[hsc_hash_size];
    std::uint16_t hash_step[hsc_hash_size];  // fixed pseudo-random values the hash chains through
    std::uint16_t newest = 0, oldest = hsc_context_count - 1;
    std::uint16_t free_entries = hsc_context_count;
    std::uint16_t thinned = 0;  // the last context whose entries were thinned
    std::array<std::uint8_t, 4> current{};
    int longest_made = hsc_longest_context;
    int longest_left = hsc_context_count / 4;  // longest contexts recycled before hsc_none are made

    // The bytes masked out while escaping, and the stack of them to clear.
    std::uint8_t masked[256];
    std::uint8_t mask_stack[256];
    int masked_count = 0;

    std::uint8_t sure = 0;  // bytes decoded without an escape, in a row
    std::uint8_t first_escapes[hsc_longest_context + 1];

    // The contexts tried for this byte (the top bit: it escaped, and `at` is its last entry),
    // and the entry of the byte in each.
    int tried = 0;
    std::uint16_t tried_context[hsc_longest_context + 1];
    std::uint16_t tried_entry[hsc_longest_context + 1];
    std::uint16_t search_hash[hsc_longest_context + 1];
    int search_length = 0;

    hsc_model() {
        for (auto& head : hash_head) head = hsc_none;
        for (std::uint16_t c = 0; c < hsc_context_count; ++c) {
            newer[c] = static_cast<std::uint16_t>(c - 1);
            older[c] = static_cast<std::uint16_t>(c + 1);
            length[c] = 0xFF;
            next[c] = hsc_none;
        }
        for (std::uint16_t e = hsc_context_count; e < hsc_entry_count - 1; ++e)
            next[e] = static_cast<std::uint16_t>(e + 1);
        next[hsc_entry_count - 1] = hsc_none;
        for (auto& m : masked) m = 0;
        first_escapes[0] = hsc_first_escape_limit / 2;
        for (int l = 1; l <= hsc_longest_context; ++l)
            first_escapes[l] = hsc_first_escape_limit / 2 - 1;
        search_hash[0] = 0;
        // The minimal standard generator (16807 z mod 2^31 - 1) from 10, by Schrage's method.
        std::int32_t z = 10;
        constexpr std::int32_t m = 2147483647, a = 16807, q = m / a, r = m % a;
        for (auto& step : hash_step) {
            const std::int32_t t = a * (z % q) - r * (z / q);
            z = t > 0 ? t : t + m;
            step = static_cast<std::uint16_t>(z) & (hsc_hash_size - 1);
        }
    }

    std::uint16_t hash(const std::array<std::uint8_t, 4>& bytes, int of_length) const {
        std::uint16_t h = 0;
        for (int i = 0; i < of_length; ++i)
            h = hash_step[i == 0 ? bytes[0] : (bytes[i] + h) & (hsc_hash_size - 1)];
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
        if (next[c] == hsc_none) return;
        std::uint16_t last = next[c];
        while (next[last] != hsc_none) last = next[last];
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
            if (length[c] == hsc_longest_context && --longest_left == 0)
                longest_made = hsc_longest_context - 1;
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
        next[c] = hsc_none;
        rare_count[c] = 1;
        total[c] = 1;
        count[c] = 1;
        byte[c] = b;
        refresh[c] = hsc_refresh_start;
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
                if (++thinned == hsc_context_count) thinned = 0;
            } while (next[thinned] == hsc_none);
            bool in_use = false;
            for (int i = 0; i <= tried; ++i)
                in_use = in_use || (tried_context[i] & 0x7FFF) == thinned;
            if (!in_use) break;
        }
        const std::uint16_t c = thinned;
        std::uint16_t divisor = count[c];
        for (std::uint16_t e = next[c]; e != hsc_none; e = next[e])
            if (count[e] < divisor) divisor = count[e];
        ++divisor;
        if (count[c] < divisor) {
            // The context's own entry goes: the first entry that stays (or the last) takes its
            // place, and those before it are freed.
            std::uint16_t e = next[c];
            while (count[e] < divisor && next[e] != hsc_none) e = next[e];
            count[c] = count[e];
            byte[c] = byte[e];
            const std::uint16_t rest = next[e];
            next[e] = free_entries;
            free_entries = next[c];
            next[c] = rest;
            if (rest == hsc_none) {
                distinct[c] = 0;
                total[c] = count[c];
                rare_count[c] = total[c] < hsc_rare ? 1 : 0;
                return;
            }
        }
        count[c] = static_cast<std::uint16_t>(count[c] / divisor);
        total[c] = count[c];
        rare_count[c] = total[c] < hsc_rare ? 1 : 0;
        distinct[c] = 0;
        for (std::uint16_t before = c, e = next[c]; e != hsc_none;) {
            if (count[e] < divisor) {
                next[before] = next[e];
                next[e] = free_entries;
                free_entries = e;
                e = next[before];
            } else {
                ++distinct[c];
                count[e] = static_cast<std::uint16_t>(count[e] / divisor);
                total[c] = static_cast<std::uint16_t>(total[c] + count[e]);
                if (count[e] < hsc_rare) ++rare_count[c];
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
                if (free_entries == hsc_none) thin_entries();
                next[e] = free_entries;
                e = free_entries;
                free_entries = next[free_entries];
                next[e] = hsc_none;
                count[e] = 1;
                byte[e] = b;
                ++distinct[c];
                ++rare_count[c];
            } else if (++count[e] == hsc_rare) {
                --rare_count[c];
            }
            total[c] = static_cast<std::uint16_t>(total[c] + 1);
            if ((count[e] << 1) < total[c] / (distinct[c] + 1)) {
                --refresh[c];
            } else if (refresh[c] < hsc_refresh_start) {
                ++refresh[c];
            }
            if (refresh[c] == 0 || total[c] >= hsc_largest_total) {
                ++refresh[c];
                rare_count[c] = 0;
                total[c] = 0;
                for (std::uint16_t i = c; i != hsc_none; i = next[i]) {
                    if (count[i] > 1) {
                        count[i] >>= 1;
                        total[c] = static_cast<std::uint16_t>(total[c] + count[i]);
                        if (count[i] < hsc_rare) ++rare_count[c];
                    } else {
                        total[c] = static_cast<std::uint16_t>(total[c] + 1);
                        ++rare_count[c];
                    }
                }
            }
        }
    }

    // The next shorter context known, below search_length; hsc_none when there is hsc_none left.
    std::uint16_t find_next() {
        for (int l = search_length - 1; l >= 0; --l) {
            for (std::uint16_t c = hash_head[search_hash[l]]; c != hsc_none; c = hash_next[c]) {
                if (length[c] != l) continue;
                bool same = true;
                for (int i = 0; i < l; ++i) same = same && current[i] == text[c][i];
                if (same) {
                    search_length = l;
                    return c;
                }
            }
        }
        return hsc_none;
    }

    std::uint16_t find_longest() {
        for (int l = 1; l <= hsc_longest_context; ++l)
            search_hash[l] =
                hash_step[l == 1 ? current[0]
                                 : (current[l - 1] + search_hash[l - 1]) & (hsc_hash_size - 1)];
        tried = 0;
        while (masked_count != 0) masked[mask_stack[--masked_count]] = 0;
        search_length = hsc_longest_context + 1;
        return find_next();
    }

    std::uint32_t escape_weight(std::uint32_t escape, std::uint16_t c) const {
        if (total[c] == 1) return first_escapes[length[c]] >= hsc_first_escape_limit / 2 ? 2 : 1;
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
        if (sure >= hsc_sure_run) shift = all <= hsc_sure_small && sure == hsc_sure_most ? 2 : 1;
        all <<= shift;
        const std::uint16_t at = static_cast<std::uint16_t>(coder.threshold(all + escape) >> shift);
        std::uint32_t below = 0;
        std::uint16_t e = c;
        for (; e != hsc_none; e = next[e]) {
            if (below + count[e] > at) break;
            below += count[e];
        }
        tried = 1;
        if (e != hsc_none) {
            coder.narrow(below << shift, (below + count[e]) << shift, all + escape);
            if (total[c] == 1 && first_escapes[length[c]] != 0) --first_escapes[length[c]];
            tried_entry[0] = e;
            tried_context[0] = c;
            if (sure < hsc_sure_most) ++sure;
            return byte[e];
        }
        coder.narrow(all, all + escape, all + escape);
        if (total[c] == 1 && first_escapes[length[c]] < hsc_first_escape_limit)
            ++first_escapes[length[c]];
        std::uint16_t last = c;
        for (std::uint16_t i = c; i != hsc_none; last = i, i = next[i]) mask(byte[i]);
        tried_context[0] = 0x8000 | c;
        tried_entry[0] = last;
        sure = 0;
        return escape_symbol;
    }

    // A byte in context c after an escape from a longer one: the bytes offered there masked.
    int decode_rest(arithmetic_decoder& coder, std::uint16_t c) {
        std::uint32_t all = 0, escape = 0;
        for (std::uint16_t i = c; i != hsc_none; i = next[i]) {
            if (masked[byte[i]]) continue;
            all += count[i];
            if (count[i] < hsc_rare) ++escape;
        }
        escape = escape_weight(escape, c);
        const std::uint16_t at = coder.threshold(all + escape);
        std::uint32_t below = 0;
        std::uint16_t e = c;
        for (; e != hsc_none; e = next[e]) {
            if (masked[byte[e]]) continue;
            if (below + count[e] > at) break;
            below += count[e];
        }
        if (e != hsc_none) {
            coder.narrow(below, below + count[e], all + escape);
            if (total[c] == 1 && first_escapes[length[c]] != 0) --first_escapes[length[c]];
            tried_entry[tried] = e;
            tried_context[tried++] = c;
            ++sure;
            return byte[e];
        }
        coder.narrow(all, all + escape, all + escape);
        if (total[c] == 1 && first_escapes[length[c]] < hsc_first_escape_limit)
            ++first_escapes[length[c]];
        std::uint16_t last = c;
        for (std::uint16_t i = c; i != hsc_none; last = i, i = next[i])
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

}  // namespace archive::ha
