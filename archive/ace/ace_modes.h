// ACE 2.0's sound and picture modes: a predictor per audio channel over Huffman-coded
// differences, and a two-dimensional pixel predictor over Golomb-Rice-coded errors. Each decodes
// one sample (or one row) at a time from the member's bit stream.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/ace/ace_huffman.h"

namespace archive::ace {

// A Golomb-Rice number: remainder bits, then a 1 bit for each further 2^remainder_bits, ended by
// a 0 bit; nothing past limit (damage).
std::optional<std::uint32_t> read_golomb_rice(bits& stream, int remainder_bits,
                                              std::uint32_t limit);

class sound_decoder {
  public:
    // mode: 0 (8-bit), 1 (16-bit), 2 and 3 (the two 32-bit layouts).
    explicit sound_decoder(int mode);
    // Starts a block: the byte count within it sets the channel of each byte.
    void start_block() { position_ = 0; }
    enum class result { sample, mode_code, damaged };
    // The next byte, or the mode code that ends the block.
    result next(bits& stream, std::uint8_t& byte);

  private:
    struct channel {
        int model_base = 0;
        std::array<int, 2> prediction_error_count{};
        std::array<int, 2> last_prediction_error_count{};
        std::array<int, 4> differences{};
        std::array<int, 4> coefficients{};
        std::array<int, 9> error_sums{};
        std::uint32_t byte_count = 0;
        int last_sample = 0;  // signed
        int adapt_count = 0;
        int adapt_model = 0;
        int state = 0;  // 0 a value, 1 a value after a run, 2 inside a run of zeros
        int code = 0;
    };
    bool symbol(bits& stream, int model, int& value);
    int predicted(const channel& ch) const;
    void adapt(channel& ch, int sample);

    int mode_;
    std::vector<channel> channels_;
    std::vector<ace_code<10>> codes_;
    std::int64_t symbols_left_ = 0;
    std::uint64_t position_ = 0;
};

class picture_decoder {
  public:
    // Reads the picture's width and planes from the stream; false for damage.
    bool start(bits& stream);
    // Decodes the next row; false for damage.
    bool row(bits& stream);
    const std::vector<std::uint8_t>& last_row() const { return previous_; }
    std::size_t width() const { return width_; }

  private:
    struct context {
        int used = 0;
        int predictor = 0;
        int average = 4;
        std::array<int, 4> errors{};
    };
    std::size_t width_ = 0;
    std::size_t planes_ = 0;
    std::vector<context> first_plane_;
    std::vector<context> other_planes_;
    std::vector<std::uint8_t> previous_;  // width + planes bytes
    std::vector<std::uint8_t> current_;
};

}  // namespace archive::ace
