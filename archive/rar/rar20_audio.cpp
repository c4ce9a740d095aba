// The RAR 2.0 audio predictor.
#include "archive/rar/rar20_audio.h"

#include <cstdlib>

namespace archive::rar {

std::uint8_t audio_predictor::decode(std::uint8_t error, int& shared_difference) {
    ++count_;
    differences_[3] = differences_[2];
    differences_[2] = differences_[1];
    differences_[1] = last_difference_ - differences_[0];
    differences_[0] = last_difference_;
    const int predicted = ((8 * last_byte_ + weights_[0] * differences_[0] +
                            weights_[1] * differences_[1] + weights_[2] * differences_[2] +
                            weights_[3] * differences_[3] + weights_[4] * shared_difference) >>
                           3) &
                          0xFF;
    const int byte = (predicted - error) & 0xFF;

    // How far each weight's step up or down would have been off.
    const int scaled = static_cast<std::int8_t>(error) * 8;
    const int inputs[5] = {differences_[0], differences_[1], differences_[2], differences_[3],
                           shared_difference};
    errors_[0] += static_cast<std::uint32_t>(std::abs(scaled));
    for (int i = 0; i < 5; ++i) {
        errors_[1 + 2 * i] += static_cast<std::uint32_t>(std::abs(scaled - inputs[i]));
        errors_[2 + 2 * i] += static_cast<std::uint32_t>(std::abs(scaled + inputs[i]));
    }

    last_difference_ = static_cast<std::int8_t>(byte - last_byte_);
    shared_difference = last_difference_;
    last_byte_ = byte;

    if ((count_ & 0x1F) == 0) {
        int best = 0;
        for (int i = 1; i < 11; ++i)
            if (errors_[i] < errors_[best]) best = i;
        errors_.fill(0);
        if (best > 0) {
            int& weight = weights_[(best - 1) / 2];
            if (best % 2 == 1) {
                if (weight >= -16) --weight;
            } else if (weight < 16) {
                ++weight;
            }
        }
    }
    return static_cast<std::uint8_t>(byte);
}

}  // namespace archive::rar
