// The context model of PPMd variant H: contexts of up to max_order preceding bytes, each with
// its list of states (symbol, frequency, the longer context that follows), escapes to shorter
// contexts, secondary escape estimation, and the model's restart when its memory is full.
// decode_symbol reads one symbol through a range decoder (ppmd_range_decoders.h).
#pragma once

#include <cstdint>

#include "archive/rar/ppmd/ppmd_sub_allocator.h"

namespace archive::rar {

class ppmd_h_context_model {
  public:
    // Where RAR and 7-Zip read the model differently: the choice of the escape estimator
    // compares a count with the difference of two state counts, signed in RAR (and in PPMd's
    // original), unsigned in 7-Zip.
    enum class flavour { rar, seven_zip };

    explicit ppmd_h_context_model(flavour kind = flavour::rar);

    // Starts an empty model in memory_bytes of memory; false when the host gives no memory.
    bool start(std::uint32_t memory_bytes, int max_order);
    bool started() const { return started_; }

    // The next symbol, or -1 when the code is damaged (the model is then left as it was before
    // this symbol, but should not be used again).
    template <class Coder>
    int decode_symbol(Coder& coder);

  private:
    struct see_context {
        std::uint16_t summ;
        std::uint8_t shift;
        std::uint8_t count;
        unsigned mean();
        void update();
    };
    struct state_value {
        std::uint8_t symbol;
        std::uint8_t freq;
        std::uint32_t successor;
    };

    // Contexts: state count, frequency total, state list, shorter context; a context with one
    // state keeps it in place of the total and the list. States: symbol, frequency, successor.
    std::uint32_t num_stats(std::uint32_t context) { return memory_.get16(context); }
    void set_num_stats(std::uint32_t context, std::uint32_t n) {
        memory_.set16(context, static_cast<std::uint16_t>(n));
    }
    std::uint32_t summ_freq(std::uint32_t context) { return memory_.get16(context + 2); }
    void set_summ_freq(std::uint32_t context, std::uint32_t summ) {
        memory_.set16(context + 2, static_cast<std::uint16_t>(summ));
    }
    std::uint32_t stats(std::uint32_t context) { return memory_.get32(context + 4); }
    void set_stats(std::uint32_t context, std::uint32_t list) { memory_.set32(context + 4, list); }
    std::uint32_t suffix(std::uint32_t context) { return memory_.get32(context + 8); }
    void set_suffix(std::uint32_t context, std::uint32_t shorter) {
        memory_.set32(context + 8, shorter);
    }
    static std::uint32_t one_state(std::uint32_t context) { return context + 2; }

    std::uint32_t symbol(std::uint32_t state) { return memory_.get8(state); }
    std::uint32_t freq(std::uint32_t state) { return memory_.get8(state + 1); }
    void set_freq(std::uint32_t state, std::uint32_t f) {
        memory_.set8(state + 1, static_cast<std::uint8_t>(f));
    }
    std::uint32_t successor(std::uint32_t state) { return memory_.get32(state + 2); }
    void set_successor(std::uint32_t state, std::uint32_t context) {
        memory_.set32(state + 2, context);
    }
    state_value read_state(std::uint32_t state);
    void write_state(std::uint32_t state, const state_value& value);
    void swap_states(std::uint32_t a, std::uint32_t b);
    // The state of sym in context's list, or 0 when it has none.
    std::uint32_t find_state(std::uint32_t context, std::uint32_t sym);

    void restart();
    void rescale();
    void update1(std::uint32_t state);
    void update2(std::uint32_t state);
    void update_model();
    std::uint32_t create_successors(bool skip, std::uint32_t suffix_state);
    void next_context();
    void clear_mask();

    template <class Coder>
    bool decode_in_list(Coder& coder);
    template <class Coder>
    void decode_binary(Coder& coder);
    template <class Coder>
    bool decode_masked(Coder& coder);

    static constexpr std::uint32_t max_freq = 124;
    static constexpr int see_period_bits = 7;
    static constexpr std::uint32_t bin_scale = std::uint32_t{1} << 14;

    flavour kind_;
    ppmd_sub_allocator memory_;
    bool started_ = false;
    int max_order_ = 0;

    std::uint32_t min_context_ = 0;
    std::uint32_t max_context_ = 0;
    std::uint32_t found_state_ = 0;
    int order_fall_ = 0;
    std::uint32_t init_esc_ = 0;
    std::int32_t run_length_ = 0;
    std::int32_t init_rl_ = 0;
    std::uint32_t prev_success_ = 0;
    std::uint32_t hi_bits_flag_ = 0;
    std::uint32_t num_masked_ = 0;
    std::uint8_t esc_count_ = 1;
    std::uint8_t char_mask_[256] = {};

    std::uint16_t bin_summ_[128][64];
    see_context see_[25][16];
    see_context dummy_see_;
    std::uint8_t ns_to_index_[256];
    std::uint8_t ns_to_bs_index_[256];
    std::uint8_t hb_to_flag_[256];
};

}  // namespace archive::rar
