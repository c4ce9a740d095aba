// The member decoder. Grammar of a compressed member, bits most significant first in 32-bit
// little-endian words:
//
//   member   := block*
//   block    := main-widths length-widths symbols:15 symbol{symbols}   (LZ77, and the LZ77 under
//               the delta and exe modes; the widths as ace_huffman.cpp reads them)
//   symbol   := 0..255 a byte
//             | 256..259 length-code: a match at the 1st..4th last distance, length + 2
//               (256, 257) or + 3 (258, 259)
//             | 260..282 distance of (symbol - 260) bits, its top bit not sent; length-code:
//               length + 2 (distance < 256), + 3 (< 8192) or + 4; the distance sent + 1
//             | 283 mode:8 [delta-distance:8 delta-length:17 (delta)] [exe-kind:8 (exe)]
//               (ACE 2.0 only: a new mode from here on)
//
// ACE 2.0 members start in LZ77 mode. In delta mode each delta-length bytes of LZ77 output are
// summed up (each byte plus the one before, across blocks) and read as planes of
// delta-length / delta-distance bytes, one byte of each plane in turn. In exe mode an E8 byte
// (CALL) with four bytes after it in the block is followed by a target made absolute (16 bits,
// or 32 with exe-kind not 0), an E9 (JMP) by one of 16 bits: the position of the E8 or E9 in
// the member is taken off again. The sound and picture modes are in ace_modes.cpp; their bytes
// go into the dictionary as LZ77's do. The dictionary holds LZ77's output before the filters.
#include "archive/ace/ace_unpacker.h"

#include <algorithm>
#include <cstring>

#include "archive/ace/ace_modes.h"

namespace archive::ace {

using archive::decoding::complete;
using archive::decoding::damaged;
using archive::decoding::decode_result;
using archive::decoding::refused;

namespace {

constexpr int main_symbols = 284;
constexpr int type_symbol = 283;
constexpr int length_symbols = 255;  // and one more may be sent: lengths up to 259
constexpr int smallest_dictionary_bits = 10;
constexpr int largest_dictionary_bits = 22;

std::size_t ring_size(int dictionary_bits) {
    const int clamped =
        std::clamp(dictionary_bits, smallest_dictionary_bits, largest_dictionary_bits);
    return std::max<std::size_t>(std::size_t{2} << clamped, std::size_t{512} << 10);
}

}  // namespace

unpacker::unpacker(int dictionary_bits) : ring_(ring_size(dictionary_bits)) {
    mask_ = ring_.size() - 1;
}

unpacker::~unpacker() = default;

decode_result unpacker::unpack(std::uint8_t type, int dictionary_bits,
                               archive::decoding::byte_source& data,
                               archive::decoding::bounded_output& out, bool continues) {
    out_ = &out;
    problem_.clear();
    member_start_ = produced_;
    member_end_ = produced_ + out.declared_size();
    handed_ = produced_;
    const std::uint64_t dictionary = std::uint64_t{1}
                                     << std::clamp(dictionary_bits, smallest_dictionary_bits,
                                                   largest_dictionary_bits);
    reach_ = std::min<std::uint64_t>(dictionary, ring_.size() / 2);
    if (!continues) window_start_ = produced_;

    decode_result result;
    if (type == 0) {
        result = unpack_stored(data);
    } else {
        bits stream(data);
        result = unpack_blocked(stream, type == 1);
    }
    if (!result.ok()) return result;
    if (out.refused()) return refused();
    const decode_result finished = out.finish();
    if (!finished.ok()) return finished;
    if (!out.reached()) return damaged("data ends before the member's size");
    return complete();
}

decode_result unpacker::unpack_stored(archive::decoding::byte_source& data) {
    for (auto piece = data.next(); !piece.empty(); piece = data.next()) {
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(piece.size(), member_end_ - produced_));
        for (std::size_t i = 0; i < count; ++i) put_decoded(piece[i]);
        handed_ = produced_;
        if (!out_->put(piece.first(count)) || count < piece.size()) break;
    }
    if (data.read_failed()) return damaged("cannot read the member's data");
    return complete();
}

bool unpacker::read_mode(bits& stream, block_mode& mode) {
    mode = block_mode{};
    mode.kind = static_cast<std::uint8_t>(stream.read(8));
    if (mode.kind == delta_mode) {
        mode.delta_distance = static_cast<std::uint8_t>(stream.read(8));
        mode.delta_length = stream.read(17);
    } else if (mode.kind == exe_mode) {
        mode.exe_kind = static_cast<std::uint8_t>(stream.read(8));
    }
    if (mode.kind > picture_mode) {
        problem_ = "unknown compression mode " + std::to_string(mode.kind);
        return false;
    }
    if (mode.kind == delta_mode && (mode.delta_distance == 0 || mode.delta_length == 0)) {
        problem_ = "delta mode with a distance or length of 0";
        return false;
    }
    return true;
}

unpacker::stop unpacker::decode_lz77(bits& stream, std::uint64_t until, std::uint64_t hard_end) {
    while (produced_ < until) {
        if (symbols_left_ == 0) {
            if (!main_code_.read(stream, main_symbols) ||
                !length_code_.read(stream, length_symbols)) {
                problem_ = "damaged Huffman code widths";
                return stop::damaged;
            }
            symbols_left_ = stream.read(15);
        }
        --symbols_left_;
        const int symbol = main_code_.decode(stream);
        if (stream.overrun()) {
            problem_ = "data ends before the member's size";
            return stop::damaged;
        }
        if (symbol < 0) {
            problem_ = "a code no symbol has";
            return stop::damaged;
        }
        if (symbol < 256) {
            put_decoded(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == type_symbol) {
            if (!read_mode(stream, pending_mode_)) return stop::damaged;
            return stop::mode;
        }
        if (symbol > type_symbol) {
            problem_ = "a symbol past the mode code";
            return stop::damaged;
        }
        // A new distance comes before the length, a repeated one has none.
        std::uint32_t distance = 0;
        const int width = symbol - 260;
        if (width >= 2) {
            distance = stream.read(width - 1) | std::uint32_t{1} << (width - 1);
        } else if (width >= 0) {
            distance = static_cast<std::uint32_t>(width);
        }
        const int length_symbol = length_code_.decode(stream);
        if (length_symbol < 0) {
            problem_ = "a code no symbol has";
            return stop::damaged;
        }
        std::uint32_t length = static_cast<std::uint32_t>(length_symbol);
        if (symbol < 260) {
            // One of the last four distances, moved to the newest place.
            const int back = symbol & 3;
            distance = distances_[3 - back];
            for (int i = 3 - back; i < 3; ++i) distances_[i] = distances_[i + 1];
            distances_[3] = distance;
            length += back > 1 ? 3 : 2;
        } else {
            for (int i = 0; i < 3; ++i) distances_[i] = distances_[i + 1];
            distances_[3] = distance;
            length += distance <= 255 ? 2 : distance <= 8191 ? 3 : 4;
        }
        ++distance;
        if (length > hard_end - produced_) {
            problem_ = "a match goes past the member's size";
            return stop::damaged;
        }
        if (distance > produced_ - window_start_ || distance > reach_) {
            problem_ = "a match reaches before the start of the data";
            return stop::damaged;
        }
        copy_match(distance, length);
    }
    return stop::reached;
}

void unpacker::copy_match(std::uint32_t distance, std::uint32_t length) {
    std::uint8_t* ring = ring_.data();
    const std::size_t to = static_cast<std::size_t>(produced_ & mask_);
    const std::size_t from = static_cast<std::size_t>((produced_ - distance) & mask_);
    produced_ += length;
    if (to + length <= ring_.size() && from + length <= ring_.size()) {
        // Neither end wraps: apart by at least the length the copy is one move, else (a run
        // of the last few bytes) byte by byte in order.
        if (distance >= length) {
            std::memcpy(ring + to, ring + from, length);
        } else {
            for (std::uint32_t i = 0; i < length; ++i) ring[to + i] = ring[from + i];
        }
        return;
    }
    for (std::uint32_t i = 0; i < length; ++i) ring[(to + i) & mask_] = ring[(from + i) & mask_];
}

void unpacker::hand_on_range(std::uint64_t from, std::uint64_t to) {
    while (from < to) {
        const std::size_t at = static_cast<std::size_t>(from & mask_);
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, ring_.size() - at));
        out_->put(std::span<const std::uint8_t>(ring_.data() + at, count));
        from += count;
    }
}

void unpacker::hand_on(const block_mode& mode, bool block_ended, bool next_is_lz77) {
    if (mode.kind != exe_mode) {
        hand_on_range(handed_, produced_);
        handed_ = produced_;
        return;
    }
    piece_.clear();
    std::uint64_t at = handed_;
    const auto byte = [&](std::uint64_t position) { return ring_[position & mask_]; };
    while (at < produced_) {
        if (at + 4 >= produced_) {
            if (!block_ended) break;
            // The block's last bytes: an E8 or E9 after the first of them begins the next
            // block's bytes when that block is LZ77 again.
            std::uint64_t carried = produced_;
            if (next_is_lz77)
                for (std::uint64_t later = at + 1; later < produced_; ++later)
                    if (byte(later) == 0xE8 || byte(later) == 0xE9) {
                        carried = later;
                        break;
                    }
            for (; at < carried; ++at) piece_.push_back(byte(at));
            break;
        }
        const std::uint8_t opcode = byte(at);
        piece_.push_back(opcode);
        const std::uint32_t position = static_cast<std::uint32_t>(at - member_start_);
        if (opcode == 0xE8 && mode.exe_kind != 0) {
            std::uint32_t target = 0;
            for (int i = 0; i < 4; ++i) target |= std::uint32_t{byte(at + 1 + i)} << (8 * i);
            target -= position;
            for (int i = 0; i < 4; ++i)
                piece_.push_back(static_cast<std::uint8_t>(target >> (8 * i)));
            at += 5;
        } else if (opcode == 0xE8 || opcode == 0xE9) {
            std::uint32_t target = byte(at + 1) | std::uint32_t{byte(at + 2)} << 8;
            target -= position;
            piece_.push_back(static_cast<std::uint8_t>(target));
            piece_.push_back(static_cast<std::uint8_t>(target >> 8));
            at += 3;
        } else {
            ++at;
        }
    }
    out_->put(piece_);
    handed_ = at;
}

unpacker::stop unpacker::decode_delta(bits& stream, const block_mode& mode,
                                      std::uint8_t& last_delta) {
    const std::uint64_t start = produced_;
    const std::uint64_t length = mode.delta_length;
    const std::uint64_t end = std::min(start + length, member_end_);
    const stop stopped = decode_lz77(stream, end, end);
    if (stopped == stop::damaged) return stop::damaged;
    if (stopped == stop::mode) {
        if (produced_ == start) return stop::mode;
        problem_ = "a delta block ends early";
        return stop::damaged;
    }
    if (produced_ != start + length) {
        problem_ = "a delta block goes past the member's size";
        return stop::damaged;
    }
    piece_.resize(static_cast<std::size_t>(length));
    for (std::uint64_t i = 0; i < length; ++i) {
        last_delta = static_cast<std::uint8_t>(last_delta + ring_[(start + i) & mask_]);
        piece_[static_cast<std::size_t>(i)] = last_delta;
    }
    const std::uint64_t plane = length / mode.delta_distance;
    planes_.resize(static_cast<std::size_t>(length));
    std::size_t next = 0;
    for (std::uint64_t at = 0; at < plane; ++at)
        for (std::uint64_t record = 0; record < mode.delta_distance; ++record)
            planes_[next++] = piece_[static_cast<std::size_t>(record * plane + at)];
    // What the planes leave over stays as it is.
    for (std::uint64_t at = plane * mode.delta_distance; at < length; ++at)
        planes_[next++] = piece_[static_cast<std::size_t>(at)];
    out_->put(planes_);
    handed_ = produced_;
    return stop::reached;
}

unpacker::stop unpacker::decode_sound(bits& stream, bool block_begins) {
    // A block ends after its last whole group of four bytes; a next one would have fewer.
    if (block_begins || produced_ == sound_block_end_) {
        sound_->start_block();
        sound_block_end_ = produced_ + ((member_end_ - produced_) & ~std::uint64_t{3});
        if (sound_block_end_ == produced_) {
            problem_ = "a sound block of fewer than 4 bytes";
            return stop::damaged;
        }
    }
    piece_.clear();
    while (produced_ < sound_block_end_ && piece_.size() < (std::size_t{64} << 10)) {
        std::uint8_t byte = 0;
        const auto got = sound_->next(stream, byte);
        if (got == sound_decoder::result::damaged || stream.overrun()) {
            problem_ =
                stream.overrun() ? "data ends before the member's size" : "damaged sound data";
            return stop::damaged;
        }
        if (got == sound_decoder::result::mode_code) {
            out_->put(piece_);
            handed_ = produced_;
            return read_mode(stream, pending_mode_) ? stop::mode : stop::damaged;
        }
        put_decoded(byte);
        piece_.push_back(byte);
    }
    out_->put(piece_);
    handed_ = produced_;
    return stop::reached;
}

unpacker::stop unpacker::decode_picture(bits& stream) {
    for (int rows = 0; rows < 16 && produced_ < member_end_; ++rows) {
        if (stream.read(1) == 0)
            return read_mode(stream, pending_mode_) ? stop::mode : stop::damaged;
        if (!picture_->row(stream) || stream.overrun()) {
            problem_ =
                stream.overrun() ? "data ends before the member's size" : "damaged picture data";
            return stop::damaged;
        }
        const auto& row = picture_->last_row();
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(picture_->width(), member_end_ - produced_));
        for (std::size_t i = 0; i < count; ++i) put_decoded(row[i]);
        out_->put(std::span(row.data(), count));
        handed_ = produced_;
    }
    return stop::reached;
}

decode_result unpacker::unpack_blocked(bits& stream, bool ace10) {
    symbols_left_ = 0;
    std::fill(std::begin(distances_), std::end(distances_), 0);
    block_mode mode;
    std::uint8_t last_delta = 0;
    bool block_begins = true;
    while (produced_ < member_end_ && !out_->refused()) {
        stop stopped = stop::reached;
        if (mode.kind == lz77_mode || mode.kind == exe_mode) {
            const std::uint64_t until = std::min(member_end_, handed_ + ring_.size() / 2);
            stopped = decode_lz77(stream, until, member_end_);
            if (stopped == stop::damaged) return damaged(problem_);
            const bool switched = stopped == stop::mode;
            if (switched && ace10) return damaged("a mode code in an ACE 1.0 member");
            const bool lz77_next =
                switched && (pending_mode_.kind == lz77_mode || pending_mode_.kind == exe_mode);
            hand_on(mode, switched || produced_ == member_end_, lz77_next);
            if (switched && !lz77_next) hand_on(block_mode{}, true, false);
        } else if (mode.kind == delta_mode) {
            stopped = decode_delta(stream, mode, last_delta);
        } else if (mode.kind == picture_mode) {
            if (block_begins && !picture_) {
                picture_ = std::make_unique<picture_decoder>();
                if (!picture_->start(stream)) return damaged("damaged picture header");
            }
            stopped = decode_picture(stream);
        } else {
            if (!sound_) sound_ = std::make_unique<sound_decoder>(mode.kind - sound8_mode);
            stopped = decode_sound(stream, block_begins);
        }
        if (stopped == stop::damaged) return damaged(problem_);
        block_begins = stopped == stop::mode;
        if (stopped == stop::mode) {
            if (pending_mode_.kind != mode.kind) {
                sound_.reset();
                picture_.reset();
            }
            mode = pending_mode_;
        }
    }
    sound_.reset();
    picture_.reset();
    return complete();
}

}  // namespace archive::ace
