// HSC beyond the 11 KB sample: a test encoder drives the decoder's own model the other way (the
// escapes and counts HA's coder writes), so that a long member of many contexts fills the
// model, recycles its contexts and thins its list entries, and must come back byte for byte.
// What proves the model is HA's is the sample; this proves the paths a small file never takes.
#include <gtest/gtest.h>

#include <random>

#include "archive/decoding/crc.h"
#include "archive/ha/ha_hsc_model.h"
#include "archive/ha/ha_reader.h"
#include "test_support/reader_run.h"

namespace archive::ha {
namespace {

// The counterpart of arithmetic_decoder: the same bounds and the same two settling loops,
// underflow bits held back until the next settled bit.
class arithmetic_encoder {
  public:
    void encode(std::uint32_t low, std::uint32_t high, std::uint32_t total) {
        const std::uint32_t range = std::uint32_t{high_} - low_ + 1;
        high_ = static_cast<std::uint16_t>(low_ + range * high / total - 1);
        low_ = static_cast<std::uint16_t>(low_ + range * low / total);
        while (((high_ ^ low_) & 0x8000) == 0) {
            settled(low_ >> 15);
            low_ = static_cast<std::uint16_t>(low_ << 1);
            high_ = static_cast<std::uint16_t>(high_ << 1 | 1);
        }
        while ((low_ & 0x4000) && !(high_ & 0x4000)) {
            ++held_;
            low_ = static_cast<std::uint16_t>((low_ << 1) & 0x7FFF);
            high_ = static_cast<std::uint16_t>(high_ << 1 | 0x8001);
        }
    }
    std::string finish() {
        ++held_;
        settled((low_ >> 14) & 1);
        while (bits_ != 0) bit(0);
        return bytes_;
    }

  private:
    void settled(int b) {
        bit(b);
        for (; held_ > 0; --held_) bit(!b);
    }
    void bit(int b) {
        byte_ = static_cast<std::uint8_t>(byte_ << 1 | b);
        if (++bits_ == 8) {
            bytes_.push_back(static_cast<char>(byte_));
            bits_ = 0;
        }
    }
    std::uint16_t low_ = 0, high_ = 0xFFFF;
    int held_ = 0, bits_ = 0;
    std::uint8_t byte_ = 0;
    std::string bytes_;
};

// One symbol (a byte, or escape_symbol for the end) in context c; false when it escapes.
bool code_in(hsc_model& m, arithmetic_encoder& coder, std::uint16_t c, int symbol) {
    const bool first = m.masked_count == 0;
    std::uint32_t all = 0, escape = 0;
    if (first) {
        all = m.total[c];
        escape = m.escape_weight(m.rare_count[c], c);
    } else {
        for (std::uint16_t i = c; i != hsc_none; i = m.next[i]) {
            if (m.masked[m.byte[i]]) continue;
            all += m.count[i];
            if (m.count[i] < hsc_rare) ++escape;
        }
        escape = m.escape_weight(escape, c);
    }
    int shift = 0;
    if (first && m.sure >= hsc_sure_run)
        shift = all <= hsc_sure_small && m.sure == hsc_sure_most ? 2 : 1;
    std::uint32_t below = 0;
    std::uint16_t e = c;
    for (; e != hsc_none; e = m.next[e]) {
        if (!first && m.masked[m.byte[e]]) continue;
        if (m.byte[e] == symbol) break;
        below += m.count[e];
    }
    const std::uint32_t total = (all << shift) + escape;
    const int slot = first ? 0 : m.tried;
    if (e != hsc_none) {
        coder.encode(below << shift, (below + m.count[e]) << shift, total);
        if (m.total[c] == 1 && m.first_escapes[m.length[c]] != 0) --m.first_escapes[m.length[c]];
        m.tried_entry[slot] = e;
        m.tried_context[slot] = c;
        m.tried = slot + 1;
        if (!first || m.sure < hsc_sure_most) ++m.sure;
        return true;
    }
    coder.encode(all << shift, (all << shift) + escape, total);
    if (m.total[c] == 1 && m.first_escapes[m.length[c]] < hsc_first_escape_limit)
        ++m.first_escapes[m.length[c]];
    std::uint16_t last = c;
    for (std::uint16_t i = c; i != hsc_none; last = i, i = m.next[i])
        if (first || !m.masked[m.byte[i]]) m.mask(m.byte[i]);
    m.tried_context[slot] = 0x8000 | c;
    m.tried_entry[slot] = last;
    m.tried = slot + 1;
    if (first) m.sure = 0;
    return false;
}

std::string hsc_encode(const std::string& text) {
    auto model = std::make_unique<hsc_model>();
    hsc_model& m = *model;
    arithmetic_encoder coder;
    for (std::size_t at = 0;; ++at) {
        const int symbol = at < text.size() ? static_cast<std::uint8_t>(text[at]) : escape_symbol;
        std::uint16_t c = m.find_longest();
        const int shortest_missing = c == hsc_none ? 0 : m.length[c] + 1;
        for (;;) {
            if (c == hsc_none) {
                std::uint32_t below = 0;
                for (int b = 0; b < symbol; ++b) below += m.masked[b] ? 0 : 1;
                coder.encode(below, below + 1, 257 - static_cast<std::uint32_t>(m.masked_count));
                break;
            }
            if (code_in(m, coder, c, symbol)) {
                m.move_to_front(c);
                break;
            }
            c = m.find_next();
        }
        if (symbol == escape_symbol) return coder.finish();
        const auto b = static_cast<std::uint8_t>(symbol);
        m.learn(b);
        for (int l = m.longest_made; l >= shortest_missing; --l) m.make_context(l, b);
        m.current = {b, m.current[0], m.current[1], m.current[2]};
    }
}

std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

TEST(hsc_round_trip, a_long_member_of_many_contexts_comes_back_whole) {
    // Words over 40 letters: thousands of contexts of every length, more list entries than the
    // model holds.
    std::mt19937 random(27);
    std::string text;
    while (text.size() < (300u << 10)) {
        const int length = 1 + static_cast<int>(random() % 9);
        for (int i = 0; i < length; ++i) text += static_cast<char>('0' + random() % 40);
        text += random() % 7 == 0 ? "\r\n" : " ";
    }
    const std::string packed = hsc_encode(text);
    ASSERT_LT(packed.size(), text.size());
    const auto crc = archive::decoding::crc32_update(
        0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    const std::string archive =
        std::string("HA\x01\x00\x22", 5) + le32(static_cast<std::uint32_t>(packed.size())) +
        le32(static_cast<std::uint32_t>(text.size())) + le32(crc) + le32(1700000000) +
        std::string("\0WORDS\0\x02\x01\x20", 10) + packed;
    test_support::reader_run run;
    test_support::run_reader(extract_ha, archive, run, true, "WORDS.HA");
    EXPECT_TRUE(run.failures().empty()) << testing::PrintToString(run.failures());
    ASSERT_EQ(run.output.kept.files.count("WORDS"), 1u);
    EXPECT_TRUE(run.output.kept.files.at("WORDS") == text);
}

}  // namespace
}  // namespace archive::ha
