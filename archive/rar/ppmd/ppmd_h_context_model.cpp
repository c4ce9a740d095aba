// PPMd variant H's context model: decoding a symbol through the contexts, and the model's
// update, growth and restart after it.
#include "archive/rar/ppmd/ppmd_h_context_model.h"

#include <algorithm>
#include <cstring>

#include "archive/rar/ppmd/ppmd_range_decoders.h"

namespace archive::rar {

namespace {

// Starting escape estimates of binary contexts, by the second index's low three bits.
constexpr std::uint16_t initial_binary_escape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                                    0x64A1, 0x5ABC, 0x6632, 0x6051};
// The escape frequency a new state list starts with, by its binary context's estimate.
constexpr std::uint8_t escape_by_estimate[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr std::uint32_t state_size = 6;
// No chain of contexts is longer than the longest order; anything longer is damage.
constexpr int longest_chain = 256;

}  // namespace

unsigned ppmd_h_context_model::see_context::mean() {
    unsigned value = summ >> shift;
    summ = static_cast<std::uint16_t>(summ - value);
    return value + (value == 0);
}

void ppmd_h_context_model::see_context::update() {
    if (shift < see_period_bits && --count == 0) {
        summ = static_cast<std::uint16_t>(summ * 2);
        count = static_cast<std::uint8_t>(3 << shift);
        ++shift;
    }
}

ppmd_h_context_model::ppmd_h_context_model(flavour kind) : kind_(kind) {
    ns_to_bs_index_[0] = 0;
    ns_to_bs_index_[1] = 2;
    std::memset(ns_to_bs_index_ + 2, 4, 9);
    std::memset(ns_to_bs_index_ + 11, 6, 256 - 11);
    // 0, 1, 2, then each next value held one count longer than the one before.
    unsigned value = 3, left = 1, run = 1;
    for (unsigned n = 0; n < 256; ++n) {
        if (n < 3) {
            ns_to_index_[n] = static_cast<std::uint8_t>(n);
            continue;
        }
        ns_to_index_[n] = static_cast<std::uint8_t>(value);
        if (--left == 0) {
            left = ++run;
            ++value;
        }
    }
    for (unsigned symbol = 0; symbol < 256; ++symbol) hb_to_flag_[symbol] = symbol < 0x40 ? 0 : 8;
    dummy_see_ = {0, see_period_bits, 64};
}

bool ppmd_h_context_model::start(std::uint32_t memory_bytes, int max_order) {
    started_ = false;
    if (!memory_.reserve(memory_bytes)) return false;
    memory_.clear_fault();
    max_order_ = max_order;
    esc_count_ = 1;
    restart();
    started_ = !memory_.fault();
    return started_;
}

void ppmd_h_context_model::restart() {
    std::memset(char_mask_, 0, sizeof char_mask_);
    memory_.restart();
    init_rl_ = -std::min(max_order_, 12) - 1;
    run_length_ = init_rl_;
    prev_success_ = 0;
    order_fall_ = max_order_;

    // The order-0 context: every symbol once.
    std::uint32_t root = memory_.alloc_context();
    set_suffix(root, 0);
    set_num_stats(root, 256);
    set_summ_freq(root, 257);
    std::uint32_t list = memory_.alloc_units(256 / 2);
    set_stats(root, list);
    for (std::uint32_t symbol = 0; symbol < 256; ++symbol) {
        write_state(list + symbol * state_size, {static_cast<std::uint8_t>(symbol), 1, 0});
    }
    min_context_ = max_context_ = root;
    found_state_ = list;

    for (int row = 0; row < 128; ++row) {
        for (int low = 0; low < 8; ++low) {
            auto value =
                static_cast<std::uint16_t>(bin_scale - initial_binary_escape[low] / (row + 2));
            for (int high = 0; high < 64; high += 8) bin_summ_[row][low + high] = value;
        }
    }
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 16; ++column) {
            see_[row][column] = {
                static_cast<std::uint16_t>((5 * row + 10) << (see_period_bits - 4)),
                see_period_bits - 4, 4};
        }
    }
}

void ppmd_h_context_model::clear_mask() {
    esc_count_ = 1;
    std::memset(char_mask_, 0, sizeof char_mask_);
}

ppmd_h_context_model::state_value ppmd_h_context_model::read_state(std::uint32_t state) {
    return {memory_.get8(state), memory_.get8(state + 1), memory_.get32(state + 2)};
}

void ppmd_h_context_model::write_state(std::uint32_t state, const state_value& value) {
    memory_.set8(state, value.symbol);
    memory_.set8(state + 1, value.freq);
    memory_.set32(state + 2, value.successor);
}

void ppmd_h_context_model::swap_states(std::uint32_t a, std::uint32_t b) {
    state_value first = read_state(a);
    write_state(a, read_state(b));
    write_state(b, first);
}

std::uint32_t ppmd_h_context_model::find_state(std::uint32_t context, std::uint32_t sym) {
    std::uint32_t n = std::min<std::uint32_t>(num_stats(context), 256);
    std::uint32_t list = stats(context);
    const std::uint8_t* states = memory_.bytes(list, n * state_size);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (states[i * state_size] == sym) return list + i * state_size;
    }
    memory_.note_fault();
    return 0;
}

// Halves the frequencies of the current context's list (its found state first, the list kept
// in falling order), drops the states that fall to zero and shrinks the list to fit.
void ppmd_h_context_model::rescale() {
    const std::uint32_t context = min_context_;
    const std::uint32_t list = stats(context);
    const std::uint32_t n = num_stats(context);
    if (n < 2 || n > 256 || found_state_ < list || found_state_ >= list + n * state_size) {
        memory_.note_fault();
        return;
    }
    if (found_state_ != list) {
        state_value found = read_state(found_state_);
        memory_.move(list + state_size, list, found_state_ - list);
        write_state(list, found);
    }
    const std::uint32_t adder = order_fall_ != 0;
    std::uint32_t escape = summ_freq(context) - freq(list);
    std::uint32_t first = (freq(list) + 4 + adder) >> 1;
    set_freq(list, first);
    std::uint32_t total = first;
    for (std::uint32_t i = 1; i < n; ++i) {
        std::uint32_t state = list + i * state_size;
        escape -= freq(state);
        std::uint32_t halved = (freq(state) + adder) >> 1;
        set_freq(state, halved);
        total += halved;
        if (halved > freq(state - state_size)) {
            // Moves it up past every state of a lower frequency.
            state_value moving = read_state(state);
            std::uint32_t to = state;
            do {
                to -= state_size;
            } while (to != list && moving.freq > freq(to - state_size));
            memory_.move(to + state_size, to, state - to);
            write_state(to, moving);
        }
    }
    std::uint32_t last = list + (n - 1) * state_size;
    if (freq(last) == 0) {
        std::uint32_t zeros = 0;
        while (zeros < n - 1 && freq(last - zeros * state_size) == 0) ++zeros;
        escape += zeros;
        std::uint32_t left = n - zeros;
        set_num_stats(context, left);
        if (left == 1) {
            state_value only = read_state(list);
            do {
                only.freq = static_cast<std::uint8_t>(only.freq - (only.freq >> 1));
                escape >>= 1;
            } while (escape > 1);
            memory_.free_units(list, (n + 1) >> 1);
            found_state_ = one_state(context);
            write_state(found_state_, only);
            return;
        }
        std::uint32_t old_units = (n + 1) >> 1, new_units = (left + 1) >> 1;
        if (old_units != new_units) {
            set_stats(context, memory_.shrink_units(list, old_units, new_units));
        }
    }
    set_summ_freq(context, total + escape - (escape >> 1));
    found_state_ = stats(context);
}

// A hit on a state after the first of a list: its frequency up, kept in falling order.
void ppmd_h_context_model::update1(std::uint32_t state) {
    std::uint32_t f = freq(state) + 4;
    set_freq(state, f);
    set_summ_freq(min_context_, summ_freq(min_context_) + 4);
    found_state_ = state;
    if (f > freq(state - state_size)) {
        swap_states(state, state - state_size);
        found_state_ = state - state_size;
        if (f > max_freq) rescale();
    }
}

// A hit after escapes: as update1, and the escape counts start again.
void ppmd_h_context_model::update2(std::uint32_t state) {
    found_state_ = state;
    std::uint32_t f = freq(state) + 4;
    set_freq(state, f);
    set_summ_freq(min_context_, summ_freq(min_context_) + 4);
    if (f > max_freq) rescale();
    ++esc_count_;
    run_length_ = init_rl_;
}

// Makes the contexts one byte longer than those on the way from the current context down to
// the first whose state for the found symbol already leads elsewhere; returns the longest, or
// 0 when memory ran out (or the model makes no sense). suffix_state is the found symbol's state
// in the current context's suffix, when update_model has it.
std::uint32_t ppmd_h_context_model::create_successors(bool skip, std::uint32_t suffix_state) {
    std::uint32_t context = min_context_;
    const std::uint32_t up_branch = successor(found_state_);
    const std::uint32_t found_symbol = symbol(found_state_);
    std::uint32_t on_the_way[longest_chain];
    int count = 0;
    if (!skip) on_the_way[count++] = found_state_;
    bool given = suffix_state != 0;
    while (suffix(context) != 0) {
        context = suffix(context);
        std::uint32_t state;
        if (given) {
            state = suffix_state;
            given = false;
        } else if (num_stats(context) != 1) {
            state = find_state(context, found_symbol);
            if (state == 0) return 0;
        } else {
            state = one_state(context);
        }
        if (successor(state) != up_branch) {
            context = successor(state);
            break;
        }
        if (count == longest_chain) {
            memory_.note_fault();
            return 0;
        }
        on_the_way[count++] = state;
    }
    if (count == 0) return context;

    // The new contexts' one state: the byte that followed in the text, and where it leads.
    const auto up_symbol = memory_.get8(up_branch);
    std::uint32_t up_freq;
    if (num_stats(context) != 1) {
        if (context <= memory_.text()) return 0;
        std::uint32_t state = find_state(context, up_symbol);
        if (state == 0) return 0;
        std::uint32_t cf = freq(state) - 1;
        std::uint32_t s0 = summ_freq(context) - num_stats(context) - cf;
        if (2 * cf <= s0) {
            up_freq = 1 + (5 * cf > s0);
        } else {
            if (s0 == 0) {
                memory_.note_fault();
                return 0;
            }
            up_freq = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
        }
    } else {
        up_freq = freq(one_state(context));
    }
    const state_value up_state{up_symbol, static_cast<std::uint8_t>(up_freq), up_branch + 1};
    while (count > 0) {
        std::uint32_t child = memory_.alloc_context();
        if (child == 0) return 0;
        set_num_stats(child, 1);
        write_state(one_state(child), up_state);
        set_suffix(child, context);
        set_successor(on_the_way[--count], child);
        context = child;
    }
    return context;
}

// After a symbol: the model learns it in every context from the longest down to the one it
// was found in, the text grows by it, and the next current context is chosen.
void ppmd_h_context_model::update_model() {
    const state_value found = read_state(found_state_);
    std::uint32_t found_successor = found.successor;
    std::uint32_t suffix_state = 0;

    if (found.freq < max_freq / 4 && suffix(min_context_) != 0) {
        std::uint32_t context = suffix(min_context_);
        if (num_stats(context) == 1) {
            std::uint32_t state = one_state(context);
            if (freq(state) < 32) set_freq(state, freq(state) + 1);
            suffix_state = state;
        } else {
            std::uint32_t state = stats(context);
            if (symbol(state) != found.symbol) {
                state = find_state(context, found.symbol);
                if (state == 0) return;
                if (freq(state) >= freq(state - state_size)) {
                    swap_states(state, state - state_size);
                    state -= state_size;
                }
            }
            if (freq(state) < max_freq - 9) {
                set_freq(state, freq(state) + 2);
                set_summ_freq(context, summ_freq(context) + 2);
            }
            suffix_state = state;
        }
    }

    auto restart_full = [this] {
        restart();
        esc_count_ = 0;
    };

    if (order_fall_ == 0) {
        min_context_ = max_context_ = create_successors(true, suffix_state);
        if (min_context_ == 0) return restart_full();
        set_successor(found_state_, min_context_);
        return;
    }

    std::uint32_t text = memory_.text();
    memory_.set8(text, found.symbol);
    memory_.set_text(++text);
    std::uint32_t new_successor = text;
    if (text >= memory_.units_start()) return restart_full();

    if (found_successor != 0) {
        if (found_successor <= text) {
            std::uint32_t created = create_successors(false, suffix_state);
            if (created == 0) return restart_full();
            found_successor = created;
        }
        if (--order_fall_ == 0) {
            new_successor = found_successor;
            if (max_context_ != min_context_) memory_.set_text(text - 1);
        }
    } else {
        set_successor(found_state_, new_successor);
        found_successor = min_context_;
    }

    const std::uint32_t ns = num_stats(min_context_);
    const std::uint32_t s0 = summ_freq(min_context_) - ns - (found.freq - 1);
    int steps = 0;
    for (std::uint32_t context = max_context_; context != min_context_; context = suffix(context)) {
        if (++steps > longest_chain || context == 0) {
            memory_.note_fault();
            return;
        }
        const std::uint32_t ns1 = num_stats(context);
        std::uint32_t summ;
        if (ns1 != 1) {
            if ((ns1 & 1) == 0) {
                std::uint32_t list = memory_.expand_units(stats(context), ns1 >> 1);
                if (list == 0) return restart_full();
                set_stats(context, list);
            }
            summ = summ_freq(context);
            summ += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (summ <= 8 * ns1));
        } else {
            std::uint32_t list = memory_.alloc_units(1);
            if (list == 0) return restart_full();
            state_value only = read_state(one_state(context));
            only.freq = only.freq < max_freq / 4 - 1 ? static_cast<std::uint8_t>(only.freq * 2)
                                                     : static_cast<std::uint8_t>(max_freq - 4);
            write_state(list, only);
            set_stats(context, list);
            summ = only.freq + init_esc_ + (ns > 3);
        }
        std::uint32_t cf = 2 * found.freq * (summ + 6);
        const std::uint32_t sf = s0 + summ;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            summ += 3;
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            summ += cf;
        }
        set_summ_freq(context, summ);
        write_state(stats(context) + ns1 * state_size,
                    {found.symbol, static_cast<std::uint8_t>(cf), new_successor});
        set_num_stats(context, ns1 + 1);
    }
    max_context_ = min_context_ = found_successor;
}

void ppmd_h_context_model::next_context() {
    std::uint32_t next = successor(found_state_);
    if (order_fall_ == 0 && next > memory_.text()) {
        min_context_ = max_context_ = next;
        return;
    }
    update_model();
    if (esc_count_ == 0) clear_mask();
}

// A context with a list: a hit on one of its states, or an escape that masks them all.
template <class Coder>
bool ppmd_h_context_model::decode_in_list(Coder& coder) {
    const std::uint32_t context = min_context_;
    const std::uint32_t list = stats(context);
    const std::uint32_t n = num_stats(context);
    const std::uint32_t summ = summ_freq(context);
    if (n < 2 || n > 256) return false;
    const std::uint8_t* states = memory_.bytes(list, n * state_size);
    std::uint32_t count = coder.threshold(summ);
    if (coder.fault()) return false;
    std::uint32_t high = states[1];
    if (count < high) {
        coder.decode(0, high);
        prev_success_ = 2 * high > summ;
        run_length_ += static_cast<std::int32_t>(prev_success_);
        found_state_ = list;
        set_freq(list, high + 4);
        set_summ_freq(context, summ + 4);
        if (high + 4 > max_freq) rescale();
        return true;
    }
    prev_success_ = 0;
    for (std::uint32_t i = 1; i < n; ++i) {
        std::uint32_t f = states[i * state_size + 1];
        high += f;
        if (high > count) {
            coder.decode(high - f, f);
            update1(list + i * state_size);
            return true;
        }
    }
    hi_bits_flag_ = hb_to_flag_[symbol(found_state_)];
    coder.decode(high, summ - high);
    for (std::uint32_t i = 0; i < n; ++i) char_mask_[states[i * state_size]] = esc_count_;
    num_masked_ = n;
    found_state_ = 0;
    return true;
}

// A context with one state: a binary choice between it and an escape, estimated from the
// state's frequency and what surrounds it.
template <class Coder>
void ppmd_h_context_model::decode_binary(Coder& coder) {
    const std::uint32_t state = one_state(min_context_);
    const std::uint32_t f = freq(state);
    hi_bits_flag_ = hb_to_flag_[symbol(found_state_)];
    std::uint16_t& estimate =
        bin_summ_[(f - 1) & 127]
                 [prev_success_ + ns_to_bs_index_[(num_stats(suffix(min_context_)) - 1) & 255] +
                  hi_bits_flag_ + 2 * hb_to_flag_[symbol(state)] + ((run_length_ >> 26) & 0x20)];
    const unsigned mean = (estimate + 32u) >> see_period_bits;
    if (coder.decode_bit(estimate) == 0) {
        estimate = static_cast<std::uint16_t>(estimate + 128 - mean);
        found_state_ = state;
        set_freq(state, f + (f < 128));
        prev_success_ = 1;
        ++run_length_;
        return;
    }
    estimate = static_cast<std::uint16_t>(estimate - mean);
    init_esc_ = escape_by_estimate[(estimate >> 10) & 15];
    num_masked_ = 1;
    char_mask_[symbol(state)] = esc_count_;
    prev_success_ = 0;
    found_state_ = 0;
}

// A shorter context after escapes: its states not masked by the longer ones, and an escape
// whose frequency comes from the secondary estimators.
template <class Coder>
bool ppmd_h_context_model::decode_masked(Coder& coder) {
    const std::uint32_t context = min_context_;
    const std::uint32_t n = num_stats(context);
    if (n <= num_masked_ || n > 256) return false;
    const std::uint32_t unmasked = n - num_masked_;
    see_context* see;
    std::uint32_t scale;
    if (n != 256) {
        const std::uint32_t shorter_n = num_stats(suffix(context));
        bool shorter_has_more = kind_ == flavour::rar ? static_cast<std::int32_t>(unmasked) <
                                                            static_cast<std::int32_t>(shorter_n) -
                                                                static_cast<std::int32_t>(n)
                                                      : unmasked < shorter_n - n;
        see =
            &see_[ns_to_index_[unmasked - 1]][shorter_has_more + 2 * (summ_freq(context) < 11 * n) +
                                              4 * (num_masked_ > unmasked) + hi_bits_flag_];
        scale = see->mean();
    } else {
        see = &dummy_see_;
        scale = 1;
    }

    // The unmasked states, by their place in the list. The whole list is walked without a
    // branch on the mask (a branch the mask makes unpredictable costs more than the walk);
    // every place is written, the next one overwriting it when the state is masked.
    const std::uint32_t list = stats(context);
    const std::uint8_t* states = memory_.bytes(list, n * state_size);
    std::uint32_t candidates[256];
    std::uint32_t taken = 0;
    std::uint32_t high = 0;
    for (std::uint32_t at = 0; at < n * state_size; at += state_size) {
        const std::uint32_t open = char_mask_[states[at]] != esc_count_;
        candidates[taken] = at;
        taken += open;
        high += states[at + 1] & (0u - open);
    }
    if (taken < unmasked) return false;
    if (taken > unmasked) {
        // A damaged model: only the first unmasked states count, as the masks say.
        taken = unmasked;
        high = 0;
        for (std::uint32_t i = 0; i < taken; ++i) high += states[candidates[i] + 1];
    }
    scale += high;
    std::uint32_t count = coder.threshold(scale);
    if (coder.fault()) return false;
    if (count < high) {
        std::uint32_t sum = 0;
        std::uint32_t i = 0;
        for (;; ++i) {
            sum += states[candidates[i] + 1];
            if (sum > count) break;
        }
        std::uint32_t f = states[candidates[i] + 1];
        coder.decode(sum - f, f);
        see->update();
        update2(list + candidates[i]);
        return true;
    }
    coder.decode(high, scale - high);
    for (std::uint32_t i = 0; i < taken; ++i) char_mask_[states[candidates[i]]] = esc_count_;
    see->summ = static_cast<std::uint16_t>(see->summ + scale);
    num_masked_ = n;
    return true;
}

template <class Coder>
int ppmd_h_context_model::decode_symbol(Coder& coder) {
    if (!started_ || memory_.fault()) return -1;
    if (num_stats(min_context_) != 1) {
        if (!decode_in_list(coder)) return -1;
    } else {
        decode_binary(coder);
    }
    if (coder.fault()) return -1;
    int steps = 0;
    while (found_state_ == 0) {
        do {
            ++order_fall_;
            min_context_ = suffix(min_context_);
            if (min_context_ == 0 || ++steps > longest_chain) return -1;
        } while (num_stats(min_context_) == num_masked_);
        if (!decode_masked(coder) || coder.fault()) return -1;
    }
    const int decoded = static_cast<int>(symbol(found_state_));
    next_context();
    if (memory_.fault()) return -1;
    return decoded;
}

template int ppmd_h_context_model::decode_symbol(rar_range_decoder&);
template int ppmd_h_context_model::decode_symbol(seven_zip_range_decoder&);

}  // namespace archive::rar
