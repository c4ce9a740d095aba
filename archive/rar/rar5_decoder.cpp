// The RAR 5 decoder. Grammar of a member's packed data (bits most significant first):
//   data    := block+                        the last one has the last-block flag
//   block   := [align to a byte] flags:u8 check:u8 size:(1-3 bytes, low first)
//              [tables if flags & 0x80] symbol*
//              flags: bits 0-2 the bits used of the block's last byte, less one; bits 3-4 the
//              size's byte count, less one; 0x40 the member's last block; 0x80 tables follow.
//              check = 0x5A ^ flags ^ each byte of size. The symbols end where size bytes
//              after the header end, at the bit the flags give.
//   tables  := 20 x (length:4 [zeros:4 if length = 15])   the code-length code: 15 then 0
//              is length 15, 15 then n adds n + 2 zero lengths
//              then with that code, lengths of the main (306), distance (64; 80 in version 1),
//              low-distance (16) and length (44) codes: 0-15 a length; 16 + 3 bits, 17 + 7
//              bits repeat the previous length 3-10 or 11-138 times; 18 + 3 bits, 19 + 7 bits
//              that many zeros.
//   symbol  := main code:  0-255 a literal;
//              256 a filter: start:fdata length:fdata type:3 [channels - 1:5 if type 0]
//                  fdata := count - 1:2, count bytes low first; start counts from the output's
//                  position; types 0 DELTA, 1 E8, 2 E8E9, 3 ARM
//              257 the last match again; 258-261 the cached distance 0-3, then a length code;
//              262-305 a length slot, then a distance code
//   length slot s: s < 8: 2 + s; else 2 + ((4 | s & 3) << (s / 4 - 1)) + s / 4 - 1 bits
//   distance slot d: d < 4: 1 + d; else b = d / 2 - 1 bits: 1 + ((2 | d & 1) << b) + extra,
//              the extra's top b - 4 bits read raw and its low 4 from the low-distance code
//              when b >= 4; a new distance adds 1 to the length past 0x100, 2 past 0x2000,
//              3 past 0x40000
#include "archive/rar/rar5_decoder.h"

#include <algorithm>
#include <cstring>

namespace archive::rar {
namespace {

constexpr int main_codes = 306;
constexpr int low_distance_codes = 16;
constexpr int length_codes = 44;
constexpr std::uint32_t largest_filter = 0x400000;
constexpr std::size_t most_filters = 8192;
constexpr std::size_t longest_match = 0x1100;
constexpr std::uint64_t flush_every = 1u << 18;

// Bits of the member's data consumed so far.
std::uint64_t consumed(const bit_input& bits, std::uint64_t total_bits) {
    return total_bits - bits.bits_left();
}

std::uint32_t length_of_slot(bit_input& bits, unsigned slot) {
    if (slot < 8) return 2 + slot;
    const int extra = static_cast<int>(slot / 4 - 1);
    return 2 + ((4 | (slot & 3)) << extra) + bits.read(extra);
}

std::uint32_t filter_number(bit_input& bits) {
    const int count = static_cast<int>(bits.read(2)) + 1;
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value |= bits.read(8) << (8 * i);
    return value;
}

}  // namespace

std::uint64_t rar5_decoder::window_for(std::uint64_t dictionary, std::uint64_t total) {
    // The ring holds a filter's whole block and a match beyond what it has handed out.
    // A ring as large as the whole stream never wraps; the slack takes the last match, which
    // may pass the member's size before that is seen.
    const std::uint64_t running = std::max<std::uint64_t>(dictionary, 2 * largest_filter);
    if (total < running) return std::max<std::uint64_t>(total + 2 * longest_match, 1u << 16);
    return running;
}

bool rar5_decoder::read_tables(bit_input& bits, unsigned distance_codes) {
    std::uint8_t code_lengths[20] = {};
    for (int i = 0; i < 20;) {
        const std::uint8_t length = static_cast<std::uint8_t>(bits.read(4));
        if (length == 15) {
            const unsigned zeros = bits.read(4);
            if (zeros == 0) {
                code_lengths[i++] = 15;
            } else {
                for (unsigned n = 0; n < zeros + 2 && i < 20; ++n) code_lengths[i++] = 0;
            }
        } else {
            code_lengths[i++] = length;
        }
    }
    prefix_code lengths_code;
    if (!usable(lengths_code, code_lengths)) return false;
    const std::size_t count = main_codes + distance_codes + low_distance_codes + length_codes;
    std::uint8_t lengths[main_codes + 80 + low_distance_codes + length_codes] = {};
    for (std::size_t i = 0; i < count;) {
        const int symbol = lengths_code.decode(bits);
        if (symbol < 0 || bits.overrun()) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
        } else if (symbol < 18) {
            if (i == 0) return false;
            const unsigned repeat = symbol == 16 ? bits.read(3) + 3 : bits.read(7) + 11;
            const std::uint8_t previous = lengths[i - 1];
            for (unsigned n = 0; n < repeat && i < count; ++n) lengths[i++] = previous;
        } else {
            const unsigned repeat = symbol == 18 ? bits.read(3) + 3 : bits.read(7) + 11;
            for (unsigned n = 0; n < repeat && i < count; ++n) lengths[i++] = 0;
        }
    }
    const std::span<const std::uint8_t> all(lengths, count);
    return usable(main_, all.subspan(0, main_codes)) &&
           usable(distance_, all.subspan(main_codes, distance_codes)) &&
           usable(low_distance_, all.subspan(main_codes + distance_codes, low_distance_codes)) &&
           usable(length_, all.subspan(main_codes + distance_codes + low_distance_codes));
}

decoding::decode_result rar5_decoder::decode_member(decoding::byte_source& packed, unsigned version,
                                                    bool solid, std::uint64_t window,
                                                    std::uint64_t size, const rar5_writer& write) {
    if (version > 1) return decoding::damaged("unknown compression version");
    if (!solid) {
        window_.clear();
        tables_read_ = false;
        std::fill(std::begin(old_distance_), std::end(old_distance_), 0);
        last_length_ = 0;
    }
    filters_.clear();
    window_.reserve(static_cast<std::size_t>(window));
    member_start_ = written_ = window_.produced();
    write_ = &write;
    problem_ = nullptr;
    const unsigned distance_codes = version == 0 ? 64 : 80;
    const std::uint64_t total_bits = packed.length() * 8;
    const std::uint64_t ring = window_.size();
    bit_input bits(packed);
    std::uint64_t flush_at = member_start_ + flush_every;

    bool last_block = false;
    while (!last_block) {
        // The block header, on a byte boundary.
        bits.align_to_byte();
        const unsigned flags = bits.read(8);
        const unsigned check = bits.read(8);
        const int size_bytes = static_cast<int>(flags >> 3 & 3) + 1;
        if (size_bytes == 4) return decoding::damaged("damaged block header");
        std::uint32_t block_size = 0;
        unsigned sum = 0x5A ^ flags;
        for (int i = 0; i < size_bytes; ++i) {
            const std::uint32_t byte = bits.read(8);
            block_size |= byte << (8 * i);
            sum ^= byte;
        }
        if (bits.overrun()) return decoding::damaged("damaged data: the member ends early");
        if ((sum & 0xFF) != check) return decoding::damaged("damaged block header");
        last_block = (flags & 0x40) != 0;
        const std::uint64_t block_end = consumed(bits, total_bits) +
                                        (block_size == 0 ? 0 : 8 * (block_size - 1)) + (flags & 7) +
                                        1;
        if (block_end > total_bits) return decoding::damaged("damaged data: the member ends early");
        if (flags & 0x80) {
            tables_read_ = read_tables(bits, distance_codes);
            if (!tables_read_) return decoding::damaged("damaged data: bad code tables");
        } else if (!tables_read_) {
            return decoding::damaged("damaged data: a block without code tables");
        }

        while (consumed(bits, total_bits) < block_end) {
            if (window_.produced() >= flush_at) {
                if (!flush(false))
                    return problem_ ? decoding::damaged(problem_) : decoding::refused();
                flush_at = window_.produced() + flush_every;
            }
            if (window_.produced() - member_start_ > size)
                return decoding::damaged("damaged data: more bytes than the member's size");
            const int symbol = main_.decode(bits);
            if (symbol < 256) {
                if (symbol < 0) return decoding::damaged("damaged data: bad code");
                window_.put(static_cast<std::uint8_t>(symbol));
                continue;
            }
            std::uint32_t length;
            std::uint64_t distance;
            if (symbol >= 262) {
                length = length_of_slot(bits, static_cast<unsigned>(symbol - 262));
                const int slot = distance_.decode(bits);
                if (slot < 0) return decoding::damaged("damaged data: bad code");
                distance = 1;
                if (slot < 4) {
                    distance += static_cast<unsigned>(slot);
                } else {
                    const int extra = slot / 2 - 1;
                    distance += std::uint64_t{2u | (slot & 1u)} << extra;
                    if (extra >= 4) {
                        const int high = extra - 4;
                        std::uint64_t raw = 0;
                        if (high > 32) raw = std::uint64_t{bits.read(high - 32)} << 32;
                        raw |= bits.read(std::min(high, 32));
                        distance += raw << 4;
                        const int low = low_distance_.decode(bits);
                        if (low < 0) return decoding::damaged("damaged data: bad code");
                        distance += static_cast<unsigned>(low);
                    } else {
                        distance += bits.read(extra);
                    }
                }
                if (distance > 0x100) length += distance > 0x40000 ? 3 : distance > 0x2000 ? 2 : 1;
                for (int i = 3; i > 0; --i) old_distance_[i] = old_distance_[i - 1];
                old_distance_[0] = distance;
                last_length_ = length;
            } else if (symbol == 256) {
                filter each;
                each.start = window_.produced() + filter_number(bits);
                each.length = filter_number(bits);
                each.type = static_cast<std::uint8_t>(bits.read(3));
                each.channels = each.type == 0 ? static_cast<std::uint8_t>(bits.read(5) + 1) : 0;
                if (each.type > 3) return decoding::damaged("damaged data: unknown filter");
                if (each.length > largest_filter) each.length = 0;
                if (each.length == 0) continue;
                if (filters_.size() >= most_filters ||
                    (!filters_.empty() &&
                     each.start < filters_.back().start + filters_.back().length))
                    return decoding::damaged("damaged data: overlapping filters");
                filters_.push_back(each);
                continue;
            } else if (symbol == 257) {
                if (last_length_ == 0) continue;
                length = last_length_;
                distance = old_distance_[0];
            } else {
                const int index = symbol - 258;
                distance = old_distance_[index];
                for (int i = index; i > 0; --i) old_distance_[i] = old_distance_[i - 1];
                old_distance_[0] = distance;
                const int slot = length_.decode(bits);
                if (slot < 0) return decoding::damaged("damaged data: bad code");
                length = length_of_slot(bits, static_cast<unsigned>(slot));
                last_length_ = length;
            }
            if (distance == 0 || distance > window_.produced() || distance > ring)
                return decoding::damaged("damaged data: a match reaches before the first byte");
            window_.copy(static_cast<std::size_t>(distance), length);
        }
        if (bits.overrun()) return decoding::damaged("damaged data: the member ends early");
        if (packed.read_failed()) return decoding::damaged("cannot read the archive");
    }
    if (size != UINT64_MAX && window_.produced() - member_start_ != size)
        return decoding::damaged(window_.produced() - member_start_ < size
                                     ? "damaged data: the member ends early"
                                     : "damaged data: more bytes than the member's size");
    if (!flush(true)) return problem_ ? decoding::damaged(problem_) : decoding::refused();
    return decoding::complete();
}

// Hands out the bytes decoded so far, up to the first filter whose block is not whole yet
// (all: the member has ended, every filter must be done).
bool rar5_decoder::flush(bool all) {
    const std::uint64_t produced = window_.produced();
    auto hand_out = [&](std::uint64_t end) {
        while (written_ < end) {
            const std::size_t count = static_cast<std::size_t>(
                std::min<std::uint64_t>(end - written_, window_.size() / 2));
            std::span<const std::uint8_t> first, second;
            window_.pieces(written_, count, first, second);
            if (!(*write_)(first) || (!second.empty() && !(*write_)(second))) return false;
            written_ += count;
        }
        return true;
    };
    std::size_t done = 0;
    for (; done < filters_.size(); ++done) {
        const filter& each = filters_[done];
        if (each.start < written_) {
            problem_ = "damaged data: a filter starts before the bytes handed out";
            return false;
        }
        if (each.start + each.length > produced) break;
        if (!hand_out(each.start) || !apply(each)) return false;
    }
    filters_.erase(filters_.begin(), filters_.begin() + static_cast<std::ptrdiff_t>(done));
    if (all && !filters_.empty()) {
        problem_ = "damaged data: a filter block passes the member's end";
        return false;
    }
    const std::uint64_t end = filters_.empty() ? produced : std::min(produced, filters_[0].start);
    if (!hand_out(end)) return false;
    // What is held back for a filter must leave room in the ring for the next match.
    if (produced - written_ + longest_match > window_.size()) {
        problem_ = "damaged data: a filter block larger than the window";
        return false;
    }
    return true;
}

bool rar5_decoder::apply(const filter& each) {
    filtered_.resize(each.length);
    std::span<const std::uint8_t> first, second;
    window_.pieces(each.start, each.length, first, second);
    std::memcpy(filtered_.data(), first.data(), first.size());
    if (!second.empty()) std::memcpy(filtered_.data() + first.size(), second.data(), second.size());
    std::uint8_t* data = filtered_.data();
    const std::uint32_t length = each.length;
    // Positions in the filters count from the member's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(each.start - member_start_);
    if (each.type == 0) {
        // DELTA: the block holds each channel's differences in turn, channel after channel.
        std::vector<std::uint8_t> out(length);
        std::size_t from = 0;
        for (unsigned channel = 0; channel < each.channels; ++channel) {
            std::uint8_t previous = 0;
            for (std::size_t to = channel; to < length; to += each.channels)
                out[to] = previous = static_cast<std::uint8_t>(previous - data[from++]);
        }
        filtered_.swap(out);
        data = filtered_.data();
    } else if (each.type == 1 || each.type == 2) {
        // E8 / E8E9: the absolute address after a call (and jump) back to a relative one.
        constexpr std::uint32_t file_size = 0x1000000;
        for (std::uint32_t at = 0; at + 4 < length;) {
            const std::uint8_t byte = data[at++];
            if (byte != 0xE8 && !(each.type == 2 && byte == 0xE9)) continue;
            const std::uint32_t position = (at + offset) % file_size;
            std::uint8_t* field = data + at;
            const std::uint32_t address =
                field[0] | field[1] << 8 | field[2] << 16 | std::uint32_t{field[3]} << 24;
            std::uint32_t relative = address;
            if (address & 0x80000000u) {
                if (((address + position) & 0x80000000u) == 0) relative = address + file_size;
            } else if ((address - file_size) & 0x80000000u) {
                relative = address - position;
            }
            for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(relative >> (8 * i));
            at += 4;
        }
    } else {
        // ARM: the target of a BL, stored absolute, back to relative (in words).
        for (std::uint32_t at = 0; at + 3 < length; at += 4) {
            if (data[at + 3] != 0xEB) continue;
            std::uint32_t target = data[at] | data[at + 1] << 8 | data[at + 2] << 16;
            target -= (offset + at) / 4;
            data[at] = static_cast<std::uint8_t>(target);
            data[at + 1] = static_cast<std::uint8_t>(target >> 8);
            data[at + 2] = static_cast<std::uint8_t>(target >> 16);
        }
    }
    if (!(*write_)(std::span<const std::uint8_t>(data, length))) return false;
    written_ = each.start + length;
    return true;
}

}  // namespace archive::rar
