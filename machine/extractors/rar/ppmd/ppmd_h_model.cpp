// PPMd variant H decoder for RAR 2.9's PPM blocks (model and range decoder still to come:
// every call refuses for now).
#include "machine/extractors/rar/ppmd/ppmd_h_model.h"

namespace extractors::rar {

struct ppmd_h_decoder::state {
    std::size_t bytes_past_end = 0;
};

ppmd_h_decoder::ppmd_h_decoder() : state_(std::make_unique<state>()) {}
ppmd_h_decoder::~ppmd_h_decoder() = default;

bool ppmd_h_decoder::start_model(std::size_t, int) {
    return false;
}
bool ppmd_h_decoder::start_range_decoder(ppmd_byte_source&) {
    return false;
}
int ppmd_h_decoder::decode_symbol() {
    return -1;
}
bool ppmd_h_decoder::has_model() const {
    return false;
}
std::size_t ppmd_h_decoder::bytes_past_end() const {
    return state_->bytes_past_end;
}

}  // namespace extractors::rar
