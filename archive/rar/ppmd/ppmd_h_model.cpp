// The PPMd variant H decoder of RAR 2.9's PPM blocks: the context model read through RAR's
// range decoder, with the limits a block header's values must keep.
#include "archive/rar/ppmd/ppmd_h_model.h"

#include "archive/rar/ppmd/ppmd_h_context_model.h"
#include "archive/rar/ppmd/ppmd_range_decoders.h"

namespace archive::rar {

struct ppmd_h_decoder::state {
    ppmd_h_context_model model{ppmd_h_context_model::flavour::rar};
    rar_range_decoder coder;
    bool coder_started = false;
    bool damaged = false;
};

ppmd_h_decoder::ppmd_h_decoder() : state_(std::make_unique<state>()) {}
ppmd_h_decoder::~ppmd_h_decoder() = default;

bool ppmd_h_decoder::start_model(std::size_t memory_bytes, int max_order) {
    state_->damaged = false;
    if (memory_bytes < min_memory_bytes || memory_bytes > max_memory_bytes ||
        max_order < min_order || max_order > ppmd_h_decoder::max_order) {
        state_->model = ppmd_h_context_model{ppmd_h_context_model::flavour::rar};
        return false;
    }
    return state_->model.start(static_cast<std::uint32_t>(memory_bytes), max_order);
}

bool ppmd_h_decoder::start_range_decoder(ppmd_byte_source& source) {
    state_->coder.start(source);
    state_->coder_started = state_->coder.bytes_past_end() < 4;
    return state_->coder_started;
}

int ppmd_h_decoder::decode_symbol() {
    if (state_->damaged) return -1;
    int symbol = state_->coder_started ? state_->model.decode_symbol(state_->coder) : -1;
    if (symbol < 0 || state_->coder.fault()) {
        state_->damaged = true;
        return -1;
    }
    return symbol;
}

bool ppmd_h_decoder::has_model() const {
    return state_->model.started();
}

std::size_t ppmd_h_decoder::bytes_past_end() const {
    return state_->coder.bytes_past_end();
}

}  // namespace archive::rar
