// RAR 1.5's scheme, as its published decoders read it. There are no stored tables: every
// choice adapts to what came before.
//
// - A flag byte (read through a rank table, see below) gives eight choices, one bit each.
//   Whether "1" means a literal or a long match depends on which of the two has been more
//   frequent lately (two weights that grow by 16 on use and halve the other's when one passes
//   255). After "0", a second bit: "1" takes the less expected of the two, "0" a short match.
// - Literals, long-match distances and flag bytes go through rank tables: the coded symbol is
//   a rank, the table turns it into a byte and moves that byte up one place, so frequent bytes
//   climb to the short codes. Each entry's low byte counts its uses within its group of 32; a
//   group count reaching the table's limit regroups the whole table.
// - Which fixed code a symbol is read with depends on running averages of recent literals,
//   match lengths and distances.
// - Short matches take a selector: 0-8 a length 2..10 with a distance from a short-distance
//   rank table; 9 the last match again; 10-13 a recent distance (the one to four last) with a
//   coded length (selector 10 with the largest length flips between two selector codes);
//   14 a far distance 0x8000 + 15 bits.
// - After 16 literals in a row at a flag-byte boundary, literals come in a run mode of their
//   own, in which rank 0 introduces an escape: a bit 1 ends the run, a bit 0 a match of 3 or
//   4 bytes with a distance of a coded high part and 5 plain bits.
#include "archive/rar/rar15_decoder.h"

#include <array>
#include <cstring>

#include "archive/rar/rar_prefix_code.h"
#include "archive/rar/rar_window.h"

namespace archive::rar {
namespace {

// The fixed codes, as lengths per symbol: runs of (count, length).
struct length_run {
    int count;
    std::uint8_t length;
};

template <std::size_t symbols>
prefix_code code_of(std::initializer_list<length_run> runs) {
    std::array<std::uint8_t, symbols> lengths{};
    std::size_t at = 0;
    for (const auto& run : runs)
        for (int i = 0; i < run.count && at < symbols; ++i) lengths[at++] = run.length;
    prefix_code code;
    code.build(lengths);
    return code;
}

struct fixed_codes {
    prefix_code length_short = code_of<256>(
        {{2, 2}, {1, 3}, {2, 4}, {2, 5}, {4, 6}, {5, 7}, {4, 8}, {4, 9}, {8, 10}, {224, 12}});
    prefix_code length_long = code_of<256>(
        {{5, 3}, {2, 4}, {2, 5}, {4, 6}, {5, 7}, {4, 8}, {4, 9}, {8, 10}, {2, 11}, {220, 12}});
    // Five codes of 257 symbols for literals, distances and flag bytes, from the most to the
    // least skewed.
    std::array<prefix_code, 5> byte_codes = {
        code_of<257>({{8, 4}, {8, 5}, {8, 6}, {9, 7}, {224, 12}}),
        code_of<257>({{4, 5}, {40, 6}, {16, 7}, {16, 8}, {4, 9}, {47, 11}, {130, 12}}),
        code_of<257>({{2, 5}, {5, 6}, {46, 7}, {64, 8}, {116, 9}, {24, 10}}),
        code_of<257>({{2, 6}, {14, 7}, {202, 8}, {33, 9}, {6, 10}}),
        code_of<257>({{255, 8}, {2, 9}}),
    };
};

const fixed_codes& codes() {
    static const fixed_codes instance;
    return instance;
}

// The short-match selector codes: (code, length) per selector 0..14. Four variants: two
// groups for a low or high selector average, each in two forms the stream can flip between.
struct selector_code {
    std::array<std::uint8_t, 15> code;
    std::array<std::uint8_t, 15> length;  // 0: the selector does not exist in this variant
};

constexpr selector_code selector_low_a = {
    {0x00, 0x0A, 0x0D, 0x0E, 0x1E, 0x3E, 0x7E, 0xFE, 0xFF, 0x0C, 0x08, 0x12, 0x26, 0x27, 0x0B},
    {1, 4, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4}};
constexpr selector_code selector_low_b = {
    {0x00, 0x05, 0x0D, 0x0E, 0x1E, 0x3E, 0x7E, 0xFE, 0xFF, 0x0C, 0x08, 0x12, 0x26, 0x27, 0x00},
    {1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 0}};
constexpr selector_code selector_high_a = {
    {0x00, 0x02, 0x03, 0x0A, 0x0D, 0x0E, 0x1E, 0x3E, 0x3F, 0x0C, 0x08, 0x12, 0x26, 0x27, 0x0B},
    {2, 3, 3, 4, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4}};
constexpr selector_code selector_high_b = {
    {0x00, 0x02, 0x03, 0x05, 0x0D, 0x0E, 0x1E, 0x3E, 0x3F, 0x0C, 0x08, 0x12, 0x26, 0x27, 0x00},
    {2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 0}};

int read_selector(bit_input& bits, const selector_code& code) {
    const std::uint32_t peeked = bits.peek(8);
    for (int selector = 0; selector < 15; ++selector) {
        const int length = code.length[selector];
        if (length != 0 && peeked >> (8 - length) == code.code[selector]) {
            bits.skip(length);
            return selector;
        }
    }
    return -1;
}

// A rank table: entry = byte << 8 | uses within its group of 32 ranks. place[g] is where
// the next entry of group g moves to.
class rank_table {
  public:
    void set(int index, std::uint32_t entry) { entries_[index] = entry; }
    std::uint32_t entry(int index) const { return entries_[index]; }
    void clear_places() { places_.fill(0); }
    // Each group of 32 ranks starts over with a use count of 7 - group.
    void regroup() {
        for (int group = 0; group < 8; ++group)
            for (int i = 0; i < 32; ++i) {
                auto& entry = entries_[group * 32 + i];
                entry = (entry & ~0xFFu) | static_cast<std::uint32_t>(7 - group);
            }
        places_.fill(0);
        for (int group = 0; group < 7; ++group) places_[group] = (7 - group) * 32;
    }
    // The byte at rank, which then trades places with the entry where its use count sends it.
    std::uint8_t take(int rank, std::uint32_t limit) {
        std::uint32_t entry = entries_[rank];
        if ((entry & 0xFF) >= limit) {
            regroup();
            entry = entries_[rank];
        }
        const std::uint32_t place = places_[entry & 0xFF]++ & 0xFF;
        entries_[rank] = entries_[place];
        entries_[place] = entry + 1;
        return static_cast<std::uint8_t>(entry >> 8);
    }

  private:
    std::array<std::uint32_t, 256> entries_{};
    std::array<std::uint32_t, 256> places_{};
};

class rar15_unpacker final : public rar_unpacker {
  public:
    decoding::decode_result decode_member(decoding::byte_source& packed,
                                          std::uint64_t unpacked_size, bool solid, std::uint32_t,
                                          member_sink& sink) override {
        if (!solid || !started_) start_stream();
        started_ = true;
        flag_bits_ = 0;
        literal_run_ = false;
        repeats_ = 0;
        bit_input bits(packed);
        const std::uint64_t end = window_.flushed() + unpacked_size;
        while (window_.position() < end) {
            if (!step(bits)) return decoding::damaged("damaged data: a code no table holds");
            if (bits.overrun())
                return decoding::damaged("damaged data: the packed data ends early");
            if (window_.flush_due() && !window_.flush(sink, end)) return stopped(sink);
        }
        if (!window_.flush(sink, end)) return stopped(sink);
        return decoding::complete();
    }

  private:
    static decoding::decode_result stopped(const member_sink& sink) {
        return sink.refused() ? decoding::refused() : decoding::damaged("damaged data");
    }

    void start_stream() {
        window_.forget_history();
        literal_count_ = 0;
        flip_ = false;
        selector_average_ = 0;
        literal_average_ = 0x3500;
        length_average_ = 0;
        distance_average_ = 0;
        near_count_ = 0;
        far_limit_ = 0x2001;
        literal_weight_ = match_weight_ = 0x80;
        for (int i = 0; i < 256; ++i) {
            flags_.set(i, static_cast<std::uint32_t>((-i) & 0xFF) << 8);
            literals_.set(i, static_cast<std::uint32_t>(i) << 8);
            distances_.set(i, static_cast<std::uint32_t>(i) << 8);
            short_distances_[i] = static_cast<std::uint8_t>(i);
        }
        flags_.clear_places();
        literals_.clear_places();
        distances_.regroup();
        last_distance_ = 0;
        last_length_ = 0;
        recent_.fill(0);
        recent_next_ = 0;
    }

    const prefix_code& byte_code(int which) const { return codes().byte_codes[which]; }

    // One literal or match; false on a code that no table holds.
    bool step(bit_input& bits) {
        if (literal_run_) return literal(bits);
        const bool expect_match = match_weight_ > literal_weight_;
        int bit = flag_bit(bits);
        if (bit < 0) return false;
        if (bit) return expect_match ? long_match(bits) : literal(bits);
        bit = flag_bit(bits);
        if (bit < 0) return false;
        if (bit) return expect_match ? literal(bits) : long_match(bits);
        return short_match(bits);
    }

    int flag_bit(bit_input& bits) {
        if (flag_bits_ == 0) {
            const int rank = byte_code(2).decode(bits);
            if (rank < 0 || rank == 256) return -1;
            flag_byte_ = flags_.take(rank, 0xFF);
            flag_bits_ = 8;
        }
        --flag_bits_;
        return (flag_byte_ >> flag_bits_) & 1;
    }

    void match(std::uint32_t distance, std::uint32_t length) {
        window_.copy(distance == 0 ? window_.size() : distance, length);
    }

    bool literal(bit_input& bits) {
        const int which = literal_average_ < 0x0E00   ? 0
                          : literal_average_ < 0x3600 ? 1
                          : literal_average_ < 0x5E00 ? 2
                          : literal_average_ < 0x7600 ? 3
                                                      : 4;
        int rank = byte_code(which).decode(bits);
        if (rank < 0) return false;
        if (literal_run_) {
            if (rank == 0) {
                if (bits.read(1)) {
                    literal_run_ = false;
                    literal_count_ = 0;
                    return true;
                }
                const std::uint32_t length = bits.read(1) ? 4 : 3;
                const int high = byte_code(2).decode(bits);
                if (high < 0) return false;
                match(static_cast<std::uint32_t>(high) << 5 | bits.read(5), length);
                return true;
            }
            --rank;
        } else {
            rank &= 0xFF;
            if (literal_count_++ >= 16 && flag_bits_ == 0) literal_run_ = true;
        }
        literal_average_ += rank;
        literal_average_ -= literal_average_ >> 8;
        literal_weight_ += 16;
        if (literal_weight_ > 0xFF) {
            literal_weight_ = 0x90;
            match_weight_ >>= 1;
        }
        window_.put(literals_.take(rank, 0xA1));
        return true;
    }

    bool long_match(bit_input& bits) {
        literal_count_ = 0;
        match_weight_ += 16;
        if (match_weight_ > 0xFF) {
            match_weight_ = 0x90;
            literal_weight_ >>= 1;
        }
        int coded_length;
        if (length_average_ >= 122) {
            coded_length = codes().length_long.decode(bits);
        } else if (length_average_ >= 64) {
            coded_length = codes().length_short.decode(bits);
        } else {
            // Unary up to eight, then eight plain bits.
            coded_length = 0;
            while (coded_length < 8 && bits.read(1) == 0) ++coded_length;
            if (coded_length == 8) coded_length = static_cast<int>(bits.read(8));
        }
        if (coded_length < 0) return false;
        const int which = distance_average_ < 0x0700 ? 0 : distance_average_ < 0x2900 ? 1 : 2;
        const int rank = byte_code(which).decode(bits);
        if (rank < 0 || rank == 256) return false;
        const std::uint32_t distance =
            static_cast<std::uint32_t>(distances_.take(rank, 0xFF)) << 7 | bits.read(7);
        std::uint32_t length = static_cast<std::uint32_t>(coded_length) + 3;
        if (distance >= far_limit_) ++length;
        if (distance <= 256) length += 8;
        const std::uint32_t previous_limit = far_limit_;
        far_limit_ = (near_count_ > 0xB0 || (literal_average_ >= 0x2A00 && length_average_ < 0x40))
                         ? 0x7F00
                         : 0x2001;
        length_average_ += static_cast<std::uint32_t>(coded_length);
        length_average_ -= length_average_ >> 5;
        distance_average_ += static_cast<std::uint32_t>(rank);
        distance_average_ -= distance_average_ >> 8;
        if (coded_length == 0 && distance <= previous_limit) {
            ++near_count_;
            near_count_ -= near_count_ >> 8;
        } else if (coded_length != 1 && coded_length != 4 && near_count_ > 0) {
            --near_count_;
        }
        remember(distance, length);
        match(distance, length);
        return true;
    }

    bool short_match(bit_input& bits) {
        literal_count_ = 0;
        if (repeats_ == 2) {
            if (bits.read(1)) {
                match(last_distance_, last_length_);
                return true;
            }
            repeats_ = 0;
        }
        const selector_code& variant = selector_average_ < 37
                                           ? (flip_ ? selector_low_a : selector_low_b)
                                           : (flip_ ? selector_high_a : selector_high_b);
        const int selector = read_selector(bits, variant);
        if (selector < 0) return false;
        if (selector < 9) {
            repeats_ = 0;
            selector_average_ += static_cast<std::uint32_t>(selector);
            selector_average_ -= selector_average_ >> 4;
            const int rank = byte_code(2).decode(bits);
            if (rank < 0) return false;
            const int index = rank & 0xFF;
            const std::uint8_t near = short_distances_[index];
            if (index != 0) {
                short_distances_[index] = short_distances_[index - 1];
                short_distances_[index - 1] = near;
            }
            const std::uint32_t distance = near + 1u;
            const std::uint32_t length = static_cast<std::uint32_t>(selector) + 2;
            remember(distance, length);
            match(distance, length);
        } else if (selector == 9) {
            ++repeats_;
            match(last_distance_, last_length_);
        } else if (selector < 14) {
            repeats_ = 0;
            const std::uint32_t distance = recent_[(recent_next_ - (selector - 9)) & 3];
            const int coded = codes().length_short.decode(bits);
            if (coded < 0) return false;
            std::uint32_t length = static_cast<std::uint32_t>(coded) + 2;
            if (length == 0x101 && selector == 10) {
                flip_ = !flip_;
                return true;
            }
            if (distance > 256) ++length;
            if (distance >= far_limit_) ++length;
            remember(distance, length);
            match(distance, length);
        } else {
            repeats_ = 0;
            const int coded = codes().length_long.decode(bits);
            if (coded < 0) return false;
            const std::uint32_t length = static_cast<std::uint32_t>(coded) + 5;
            const std::uint32_t distance = bits.read(15) + 0x8000;
            last_distance_ = distance;
            last_length_ = length;
            match(distance, length);
        }
        return true;
    }

    void remember(std::uint32_t distance, std::uint32_t length) {
        recent_[recent_next_++ & 3] = distance;
        last_distance_ = distance;
        last_length_ = length;
    }

    sliding_window window_{0x10000};
    bool started_ = false;
    // Per member.
    std::uint32_t flag_byte_ = 0;
    int flag_bits_ = 0;
    bool literal_run_ = false;
    int repeats_ = 0;
    // Kept across the members of a solid stream.
    int literal_count_ = 0;
    bool flip_ = false;
    std::uint32_t selector_average_ = 0;
    std::uint32_t literal_average_ = 0;
    std::uint32_t length_average_ = 0;
    std::uint32_t distance_average_ = 0;
    std::uint32_t near_count_ = 0;
    std::uint32_t far_limit_ = 0;
    std::uint32_t literal_weight_ = 0;
    std::uint32_t match_weight_ = 0;
    rank_table flags_;
    rank_table literals_;
    rank_table distances_;
    std::array<std::uint8_t, 256> short_distances_{};
    std::uint32_t last_distance_ = 0;
    std::uint32_t last_length_ = 0;
    std::array<std::uint32_t, 4> recent_{};
    std::uint32_t recent_next_ = 0;
};

}  // namespace

std::unique_ptr<rar_unpacker> make_rar15_unpacker() {
    return std::make_unique<rar15_unpacker>();
}

}  // namespace archive::rar
