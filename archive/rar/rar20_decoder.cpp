// RAR 2.0's data, most significant bit first:
//
//   tables    := audio:1 keep:1 [channels-1:2 when audio]
//                pre_lengths:4 x 19                      (a code for the lengths below)
//                lengths                                  (298 + 48 + 28, or 257 per channel)
//   lengths   := per symbol: 0-15 added to the length the symbol had (mod 16; the old lengths
//                are zeros unless keep), 16 + 2 bits: the previous length 3-6 more times,
//                17 + 3 bits: 3-10 zeros, 18 + 7 bits: 11-138 zeros
//   LZ mode   := main symbols: 0-255 a literal; 256 the last match again; 257-260 one of the
//                four last distances with a length from the length code; 261-268 a length-2
//                match at a short distance; 269 new tables; 270-297 a length class, then a
//                distance class from the distance code. Longer distances lengthen the match.
//   audio     := per byte, the channel's symbol: 0-255 the prediction error, 256 new tables.
//
// Tables, distances and the audio predictors carry over to the next member of a solid
// archive; each member's data starts on a byte of its own.
#include "archive/rar/rar20_decoder.h"

#include <array>
#include <optional>

#include "archive/rar/rar20_audio.h"
#include "archive/rar/rar_prefix_code.h"
#include "archive/rar/rar_window.h"

namespace archive::rar {
namespace {

constexpr int main_symbols = 298;
constexpr int distance_symbols = 48;
constexpr int length_symbols = 28;
constexpr int audio_symbols = 257;
constexpr int most_channels = 4;

constexpr std::array<std::uint8_t, 28> length_base = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                      12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                      64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::array<std::uint8_t, 28> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                       2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::array<std::uint8_t, 8> short_base = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::array<std::uint8_t, 8> short_extra = {2, 2, 3, 4, 5, 6, 6, 6};

struct distance_classes {
    std::array<std::uint32_t, distance_symbols> base{};
    std::array<std::uint8_t, distance_symbols> extra{};
    // Two classes per bit count up to 15 bits, then 16-bit steps up to 1 MB.
    constexpr distance_classes() {
        std::uint32_t next = 0;
        for (int i = 0; i < distance_symbols; ++i) {
            const int bits = i < 4 ? 0 : i < 32 ? (i - 2) / 2 : i < 36 ? (i - 2) / 2 : 16;
            base[i] = next;
            extra[i] = static_cast<std::uint8_t>(bits > 16 ? 16 : bits);
            next += 1u << extra[i];
        }
    }
};
constexpr distance_classes distances;
static_assert(distances.base[47] == 983040 && distances.extra[47] == 16);
static_assert(distances.base[32] == 65536 && distances.extra[33] == 15);

class rar20_unpacker final : public rar_unpacker {
  public:
    decoding::decode_result decode_member(decoding::byte_source& packed,
                                          std::uint64_t unpacked_size, bool solid,
                                          std::uint32_t dictionary_size,
                                          member_sink& sink) override {
        if (!window_) window_.emplace(dictionary_size);
        bit_input bits(packed);
        if (!solid || !started_) {
            start_stream(dictionary_size);
            if (!read_tables(bits)) return decoding::damaged("damaged data: bad Huffman tables");
        } else {
            window_->grow_to(dictionary_size);
        }
        started_ = true;
        sliding_window& window = *window_;
        const std::uint64_t end = window.flushed() + unpacked_size;
        while (window.position() < end) {
            if (!step(bits)) return decoding::damaged("damaged data: bad Huffman code");
            if (bits.overrun())
                return decoding::damaged("damaged data: the packed data ends early");
            if (window.flush_due() && !window.flush(sink, end)) return stopped(sink);
        }
        if (!window.flush(sink, end)) return stopped(sink);
        return decoding::complete();
    }

  private:
    static decoding::decode_result stopped(const member_sink& sink) {
        return sink.refused() ? decoding::refused() : decoding::damaged("damaged data");
    }

    void start_stream(std::uint32_t dictionary_size) {
        window_->grow_to(dictionary_size);
        window_->forget_history();
        last_distance_ = 0;
        last_length_ = 0;
        recent_.fill(0);
        recent_next_ = 0;
        channel_ = 0;
        shared_difference_ = 0;
        predictors_.fill(audio_predictor{});
        lengths_.fill(0);
    }

    bool read_tables(bit_input& bits) {
        audio_ = bits.read(1);
        if (!bits.read(1)) lengths_.fill(0);
        int count = main_symbols + distance_symbols + length_symbols;
        if (audio_) {
            channels_ = static_cast<int>(bits.read(2)) + 1;
            if (channel_ >= channels_) channel_ = 0;
            count = channels_ * audio_symbols;
        }
        std::array<std::uint8_t, 19> pre_lengths{};
        for (auto& length : pre_lengths) length = static_cast<std::uint8_t>(bits.read(4));
        prefix_code pre;
        if (!usable(pre, pre_lengths)) return false;
        for (int i = 0; i < count;) {
            const int symbol = pre.decode(bits);
            if (symbol < 0 || bits.overrun()) return false;
            if (symbol < 16) {
                lengths_[i] = static_cast<std::uint8_t>((lengths_[i] + symbol) & 0x0F);
                ++i;
            } else if (symbol == 16) {
                if (i == 0) return false;
                const int repeat = static_cast<int>(bits.read(2)) + 3;
                for (int j = 0; j < repeat && i < count; ++j, ++i) lengths_[i] = lengths_[i - 1];
            } else {
                const int zeros = symbol == 17 ? static_cast<int>(bits.read(3)) + 3
                                               : static_cast<int>(bits.read(7)) + 11;
                for (int j = 0; j < zeros && i < count; ++j) lengths_[i++] = 0;
            }
        }
        const std::span<const std::uint8_t> all(lengths_);
        if (audio_) {
            for (int c = 0; c < channels_; ++c)
                if (!usable(audio_codes_[c], all.subspan(c * audio_symbols, audio_symbols)))
                    return false;
            return true;
        }
        return usable(main_code_, all.first(main_symbols)) &&
               usable(distance_code_, all.subspan(main_symbols, distance_symbols)) &&
               usable(length_code_, all.subspan(main_symbols + distance_symbols, length_symbols));
    }

    bool step(bit_input& bits) {
        sliding_window& window = *window_;
        if (audio_) {
            const int symbol = audio_codes_[channel_].decode(bits);
            if (symbol < 0) return false;
            if (symbol == 256) return read_tables(bits);
            window.put(predictors_[channel_].decode(static_cast<std::uint8_t>(symbol),
                                                    shared_difference_));
            if (++channel_ == channels_) channel_ = 0;
            return true;
        }
        const int symbol = main_code_.decode(bits);
        if (symbol < 0) return false;
        if (symbol < 256) {
            window.put(static_cast<std::uint8_t>(symbol));
            return true;
        }
        if (symbol == 269) return read_tables(bits);
        std::uint32_t distance;
        std::uint32_t length;
        if (symbol == 256) {
            distance = last_distance_;
            length = last_length_;
        } else if (symbol <= 260) {
            distance = recent_[(recent_next_ - static_cast<std::uint32_t>(symbol - 256)) & 3];
            const int coded = length_code_.decode(bits);
            if (coded < 0) return false;
            length = length_base[coded] + 2u + bits.read(length_extra[coded]);
            if (distance >= 0x40000) ++length;
            if (distance >= 0x2000) ++length;
            if (distance >= 0x101) ++length;
        } else if (symbol <= 268) {
            const int index = symbol - 261;
            distance = short_base[index] + 1u + bits.read(short_extra[index]);
            length = 2;
        } else {
            const int index = symbol - 270;
            length = length_base[index] + 3u + bits.read(length_extra[index]);
            const int coded = distance_code_.decode(bits);
            if (coded < 0) return false;
            distance = distances.base[coded] + 1u + bits.read(distances.extra[coded]);
            if (distance >= 0x40000) ++length;
            if (distance >= 0x2000) ++length;
        }
        recent_[recent_next_++ & 3] = distance;
        last_distance_ = distance;
        last_length_ = length;
        window.copy(distance == 0 ? window.size() : distance, length);
        return true;
    }

    std::optional<sliding_window> window_;
    bool started_ = false;
    bool audio_ = false;
    int channels_ = 1;
    int channel_ = 0;
    int shared_difference_ = 0;
    std::array<audio_predictor, most_channels> predictors_{};
    std::array<std::uint8_t, most_channels * audio_symbols> lengths_{};
    prefix_code main_code_;
    prefix_code distance_code_;
    prefix_code length_code_;
    std::array<prefix_code, most_channels> audio_codes_;
    std::uint32_t last_distance_ = 0;
    std::uint32_t last_length_ = 0;
    std::array<std::uint32_t, 4> recent_{};
    std::uint32_t recent_next_ = 0;
};

}  // namespace

std::unique_ptr<rar_unpacker> make_rar20_unpacker() {
    return std::make_unique<rar20_unpacker>();
}

}  // namespace archive::rar
