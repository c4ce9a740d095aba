// RAR 2.0's multimedia mode: each channel's bytes predicted from its last byte and recent
// differences (its own, and the last one of any channel), with five weights that adapt every
// 32 bytes towards the one that would have erred least; the coded symbol is the error.
#pragma once

#include <array>
#include <cstdint>

namespace archive::rar {

class audio_predictor {
  public:
    // The byte that the coded error makes, given the last difference seen in any channel
    // (updated here).
    std::uint8_t decode(std::uint8_t error, int& shared_difference);

  private:
    std::array<int, 5> weights_{};
    std::array<int, 4> differences_{};  // the recent differences, newest first
    int last_difference_ = 0;
    int last_byte_ = 0;
    std::uint32_t count_ = 0;
    std::array<std::uint32_t, 11> errors_{};
};

}  // namespace archive::rar
