// The sound and picture modes.
//
// Sound: 1, 2 or 3 channels, the bytes of each group of four going to the channels in a fixed
// layout; every channel has three codes of 289 symbols (widths of up to 10 bits), all sent
// together before each run of symbols:15 symbols:
//
//   sound-block := (channel-widths{3 per channel} symbols:15 symbol{symbols})*
//   symbol      := 0..31 a run of symbol+1 zero differences, then a difference from the
//                  channel's third code | 32..287 the difference symbol-32 | 288 the mode code
//
// A difference d is +d/2 when even, -(d+1)/2 when odd; the byte is the difference plus the
// channel's prediction (its last sample, or a weighted sum of its last four deltas whose four
// weights move by one every 32 bytes toward whichever did best). A channel's first code
// gives way to its second while its recent differences run large.
//
// Picture: width:golomb(12) planes:golomb(2), then rows, each behind a 1 bit (a 0 bit is the
// mode code): plane 0 coded on its own, each later plane as a difference from the plane before
// (kind:2 per plane: 0 itself, 1 the difference, 2 the difference from 11/16 of it). Each pixel
// is predicted from its neighbours above (A), to the left (B) and above left (C) by one of four
// predictors, the one that did best so far in its context (of 365, from the differences between
// the neighbours), and its error comes Golomb-Rice coded with as many remainder bits as the
// context's average error has.
#include "archive/ace/ace_modes.h"

#include <bit>
#include <cstdlib>

namespace archive::ace {
namespace {

constexpr int sound_symbols = 289;
constexpr int sound_mode_code = 288;
constexpr int sound_runs = 32;

constexpr int channel_counts[4] = {1, 2, 3, 3};
constexpr int channel_layout[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 2}, {1, 0, 2, 0}};

constexpr int bit_length(std::uint32_t value) {
    return 32 - std::countl_zero(value);
}

// The size class of a sample difference, indexed by the difference's low byte.
struct sound_quantizer {
    int q[256] = {};
    constexpr sound_quantizer() {
        for (int i = 1; i <= 128; ++i)
            q[i] = q[(256 - i) & 0xFF] = bit_length(static_cast<std::uint32_t>(i));
    }
};
constexpr sound_quantizer sound_sizes;

int signed_byte(int value) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
}

// The context class of a pixel difference -255..255 (indexed from 0).
struct picture_quantizer {
    int q[511] = {};
    constexpr picture_quantizer() {
        for (int d = -255; d <= 255; ++d) {
            const int size = d < 0 ? -d : d;
            const int level = size == 0 ? 0 : size <= 2 ? 1 : size <= 6 ? 2 : size <= 20 ? 3 : 4;
            q[d + 255] = d < 0 ? -level : level;
        }
    }
};
constexpr picture_quantizer picture_levels;

// The bits an error's Golomb-Rice code would need, indexed by the error's low byte.
struct error_widths {
    int width[256] = {};
    constexpr error_widths() {
        for (int i = 0; i < 128; ++i) width[i] = bit_length(static_cast<std::uint32_t>(2 * i));
        for (int i = -128; i < 0; ++i)
            width[i + 256] = bit_length(static_cast<std::uint32_t>(-2 * i - 1));
    }
};
constexpr error_widths picture_error_widths;

constexpr std::size_t picture_contexts = 365;
constexpr std::uint32_t widest_picture = 1u << 22;
constexpr std::uint32_t most_planes = 4096;
constexpr std::uint32_t largest_error = 1u << 20;

}  // namespace

std::optional<std::uint32_t> read_golomb_rice(bits& stream, int remainder_bits,
                                              std::uint32_t limit) {
    std::uint32_t value = remainder_bits == 0 ? 0 : stream.read(remainder_bits);
    while (stream.read(1) == 1) {
        value += std::uint32_t{1} << remainder_bits;
        if (value > limit || stream.overrun()) return std::nullopt;
    }
    if (value > limit) return std::nullopt;
    return value;
}

sound_decoder::sound_decoder(int mode) : mode_(mode) {
    channels_.resize(static_cast<std::size_t>(channel_counts[mode]));
    for (std::size_t i = 0; i < channels_.size(); ++i)
        channels_[i].model_base = 3 * static_cast<int>(i);
    codes_.resize(channels_.size() * 3);
}

bool sound_decoder::symbol(bits& stream, int model, int& value) {
    if (symbols_left_ == 0) {
        for (auto& code : codes_)
            if (!code.read(stream, sound_symbols)) return false;
        symbols_left_ = stream.read(15);
    }
    --symbols_left_;
    value = codes_[static_cast<std::size_t>(model)].decode(stream);
    return value >= 0 && value < sound_symbols;
}

int sound_decoder::predicted(const channel& ch) const {
    return ((8 * ch.last_sample + ch.coefficients[0] * ch.differences[0] +
             ch.coefficients[1] * ch.differences[1] + ch.coefficients[2] * ch.differences[2] +
             ch.coefficients[3] * ch.differences[3]) >>
            3) &
           0xFF;
}

void sound_decoder::adapt(channel& ch, int sample) {
    ++ch.byte_count;
    const int error = signed_byte(predicted(ch) - sample) << 3;
    for (int i = 0; i < 4; ++i) {
        ch.error_sums[2 * i] += std::abs(error - ch.differences[i]);
        ch.error_sums[2 * i + 1] += std::abs(error + ch.differences[i]);
    }
    ch.error_sums[8] += std::abs(error);
    const int delta = signed_byte(sample - ch.last_sample);
    ch.prediction_error_count[0] += sound_sizes.q[(error >> 3) & 0xFF];
    ch.prediction_error_count[1] += sound_sizes.q[(ch.last_sample - sample) & 0xFF];
    ch.last_sample = sample;
    if ((ch.byte_count & 0x1F) == 0) {
        int least = 0xFFFF;
        int best = 8;
        for (int i = 8; i >= 0; --i) {
            if (ch.error_sums[static_cast<std::size_t>(i)] <= least) {
                least = ch.error_sums[static_cast<std::size_t>(i)];
                best = i;
            }
            ch.error_sums[static_cast<std::size_t>(i)] = 0;
        }
        if (best != 8) {
            int& weight = ch.coefficients[static_cast<std::size_t>(best >> 1)];
            if ((best & 1) == 0) {
                if (weight >= -16) --weight;
            } else {
                if (weight <= 16) ++weight;
            }
        }
        if ((ch.byte_count & 0xFF) == 0)
            for (std::size_t i = 0; i < 2; ++i) {
                ch.prediction_error_count[i] -= ch.last_prediction_error_count[i];
                ch.last_prediction_error_count[i] = ch.prediction_error_count[i];
            }
    }
    ch.differences[3] = ch.differences[2];
    ch.differences[2] = ch.differences[1];
    ch.differences[1] = delta - ch.differences[0];
    ch.differences[0] = delta;
}

sound_decoder::result sound_decoder::next(bits& stream, std::uint8_t& byte) {
    channel& ch = channels_[static_cast<std::size_t>(channel_layout[mode_][position_ % 4])];
    int value = 0;
    if (ch.state != 2) {
        const int model = ch.model_base + (ch.state == 0 ? ch.adapt_model : 2);
        if (!symbol(stream, model, ch.code)) return result::damaged;
        if (ch.code == sound_mode_code) return result::mode_code;
    }
    if (ch.state == 0) {
        if (ch.code >= sound_runs) {
            value = ch.code - sound_runs;
            ch.adapt_count = (ch.adapt_count * 7 >> 3) + value;
            ch.adapt_model = ch.adapt_count > 40 ? 1 : 0;
        } else {
            ch.state = 2;
        }
    } else if (ch.state == 1) {
        value = ch.code;
        ch.state = 0;
    }
    if (ch.state == 2) {
        if (ch.code == 0)
            ch.state = 1;
        else
            --ch.code;
        value = 0;
    }
    const int difference = (value & 1) ? 255 - (value >> 1) : value >> 1;
    const int prediction = ch.prediction_error_count[0] > ch.prediction_error_count[1]
                               ? ch.last_sample
                               : predicted(ch);
    const int sample = (difference + prediction) & 0xFF;
    adapt(ch, signed_byte(sample));
    ++position_;
    byte = static_cast<std::uint8_t>(sample);
    return result::sample;
}

bool picture_decoder::start(bits& stream) {
    const auto width = read_golomb_rice(stream, 12, widest_picture);
    const auto planes = read_golomb_rice(stream, 2, most_planes);
    if (!width || !planes) return false;
    width_ = *width;
    planes_ = *planes;
    first_plane_.assign(picture_contexts, context{});
    other_planes_.assign(picture_contexts, context{});
    previous_.assign(width_ + planes_, 0);
    return true;
}

bool picture_decoder::row(bits& stream) {
    const std::size_t size = width_ + planes_;
    current_.assign(size, 0);
    for (std::size_t plane = 0; plane < planes_; ++plane) {
        auto& contexts = plane == 0 ? first_plane_ : other_planes_;
        const int kind = plane == 0 ? 0 : static_cast<int>(stream.read(2));
        if (kind == 3) return false;
        const int start = kind == 0 ? 0 : 128;
        int a = start, b = start, c = start, x = start, d = 0;
        const auto above = [&](std::size_t at) {
            const int here = previous_[at % size];
            const int reference = previous_[(at + size - 1) % size];
            if (kind == 0) return here;
            if (kind == 1) return (128 + here - reference) & 0xFF;
            return (128 + here - (reference * 11 >> 4)) & 0xFF;
        };
        const auto predict = [&](int predictor) {
            switch (predictor) {
                case 0:
                    return a;
                case 1:
                    return b;
                case 2:
                    return (a + b) >> 1;
                default:
                    return (a + b - c) & 0xFF;
            }
        };
        d = above(plane);
        for (std::size_t column = plane; column < width_; column += planes_) {
            c = a;
            a = d;
            b = x;
            d = above(column + planes_);
            context& ctx = contexts[static_cast<std::size_t>(
                std::abs(81 * picture_levels.q[255 + d - a] + 9 * picture_levels.q[255 + a - c] +
                         picture_levels.q[255 + c - b]))];
            ++ctx.used;
            const auto coded = read_golomb_rice(
                stream, bit_length(static_cast<std::uint32_t>(ctx.average / ctx.used)),
                largest_error);
            if (!coded) return false;
            const int error =
                (*coded & 1) ? -static_cast<int>(*coded >> 1) - 1 : static_cast<int>(*coded >> 1);
            x = (predict(ctx.predictor) + error) & 0xFF;
            ctx.average += std::abs(error);
            if (ctx.used == 128) {
                ctx.used >>= 1;
                ctx.average >>= 1;
            }
            int best = 0;
            bool halve = false;
            for (int i = 0; i < 4; ++i) {
                ctx.errors[static_cast<std::size_t>(i)] +=
                    picture_error_widths.width[(x - predict(i)) & 0xFF];
                if (ctx.errors[static_cast<std::size_t>(i)] <
                    ctx.errors[static_cast<std::size_t>(best)])
                    best = i;
                halve = halve || ctx.errors[static_cast<std::size_t>(i)] > 0x7F;
            }
            ctx.predictor = best;
            if (halve)
                for (int& count : ctx.errors) count >>= 1;
            const int reference = current_[(column + size - 1) % size];
            int value = x;
            if (kind == 1) value = (x + reference - 128) & 0xFF;
            if (kind == 2) value = (x + (reference * 11 >> 4) - 128) & 0xFF;
            current_[column] = static_cast<std::uint8_t>(value);
        }
    }
    previous_.swap(current_);
    return true;
}

}  // namespace archive::ace
