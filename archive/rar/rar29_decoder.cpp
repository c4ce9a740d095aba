// Decoding RAR 2.9 members: LZ and PPM blocks into the window, the window's bytes through the
// waiting filters to the member's output.
#include "archive/rar/rar29_decoder.h"

#include <algorithm>
#include <new>

namespace archive::rar {

// The PPMd range decoder reads whole bytes from where the block header ended, out of the same
// bit stream the LZ blocks use (a PPM block always starts and ends on a byte boundary).
class rar29_decoder::ppmd_input final : public ppmd_byte_source {
  public:
    decoding::msb_bit_reader* bits = nullptr;
    int next_byte() override {
        if (bits == nullptr || bits->bits_left() < 8) return -1;
        return static_cast<int>(bits->read(8));
    }
};

namespace {

// Bytes a single step may write past the limit it was given: the longest match.
constexpr std::size_t step_overshoot = 512;
// Bytes the PPMd range decoder may read past the end of a member's data.
constexpr std::size_t ppmd_lookahead = 8;

}  // namespace

rar29_decoder::rar29_decoder() : ppmd_input_(std::make_unique<ppmd_input>()) {}

rar29_decoder::~rar29_decoder() = default;

void rar29_decoder::reset() {
    window_.clear();
    lengths_.fill(0);
    old_distances_.fill(0);
    last_length_ = 0;
    last_low_distance_ = 0;
    low_distance_repeats_ = 0;
    tables_needed_ = true;
    ppm_block_ = false;
    ppm_escape_ = 2;
    filters_.reset();
}

rar29_decoder::step rar29_decoder::fail(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
    return step::damaged;
}

bool rar29_decoder::read_tables(decoding::msb_bit_reader& bits) {
    bits.align_to_byte();
    if (bits.peek(1)) {
        const std::uint32_t flags = bits.read(8);
        std::uint32_t megabytes = 0;
        if (flags & 0x20) megabytes = bits.read(8) + 1;
        if (flags & 0x40) ppm_escape_ = static_cast<int>(bits.read(8));
        if (bits.overrun()) return fail("data ends inside a PPM block header"), false;
        if (flags & 0x20) {
            int order = static_cast<int>(flags & 0x1F) + 1;
            if (order > 16) order = 16 + (order - 16) * 3;
            if (order < ppmd_h_decoder::min_order) return fail("bad PPM model order"), false;
            if (!ppmd_.start_model(std::size_t{megabytes} << 20, order))
                return fail("PPM model of " + std::to_string(megabytes) + " MB refused"), false;
        } else if (!ppmd_.has_model()) {
            return fail("PPM block without a model"), false;
        }
        ppmd_input_->bits = &bits;
        if (!ppmd_.start_range_decoder(*ppmd_input_))
            return fail("data ends inside a PPM block"), false;
        ppm_block_ = true;
        return true;
    }
    ppm_block_ = false;
    bits.skip(1);
    if (!bits.read(1)) lengths_.fill(0);
    last_low_distance_ = 0;
    low_distance_repeats_ = 0;
    std::string problem = read_rar29_codes(bits, lengths_, codes_);
    if (!problem.empty()) return fail(std::move(problem)), false;
    return true;
}

bool rar29_decoder::match(std::uint32_t distance, std::uint32_t length) {
    if (distance == 0 || distance > window_.produced() || distance > window_.size())
        return fail("match reaches before the start of the data"), false;
    window_.copy(distance, length);
    return true;
}

bool rar29_decoder::define_filter(std::uint8_t flags, std::span<const std::uint8_t> body) {
    std::string problem = filters_.define(flags, body, window_.produced());
    if (!problem.empty()) return fail(std::move(problem)), false;
    return true;
}

bool rar29_decoder::read_filter_from_lz(decoding::msb_bit_reader& bits) {
    const auto flags = static_cast<std::uint8_t>(bits.read(8));
    std::uint32_t length = (flags & 7) + 1;
    if (length == 7) {
        length = bits.read(8) + 7;
    } else if (length == 8) {
        length = bits.read(16);
    }
    std::vector<std::uint8_t> body(length);
    for (std::uint8_t& byte : body) byte = static_cast<std::uint8_t>(bits.read(8));
    if (bits.overrun()) return fail("data ends inside a filter definition"), false;
    return define_filter(flags, body);
}

bool rar29_decoder::read_filter_from_ppm() {
    const int flags = ppmd_.decode_symbol();
    if (flags < 0) return fail("PPM data damaged"), false;
    int length = (flags & 7) + 1;
    if (length == 7) {
        const int more = ppmd_.decode_symbol();
        if (more < 0) return fail("PPM data damaged"), false;
        length = more + 7;
    } else if (length == 8) {
        const int high = ppmd_.decode_symbol();
        const int low = ppmd_.decode_symbol();
        if (high < 0 || low < 0) return fail("PPM data damaged"), false;
        length = high << 8 | low;
    }
    std::vector<std::uint8_t> body(static_cast<std::size_t>(length));
    for (std::uint8_t& byte : body) {
        const int value = ppmd_.decode_symbol();
        if (value < 0) return fail("PPM data damaged"), false;
        byte = static_cast<std::uint8_t>(value);
    }
    return define_filter(static_cast<std::uint8_t>(flags), body);
}

rar29_decoder::step rar29_decoder::expand(decoding::msb_bit_reader& bits, std::uint64_t limit) {
    for (;;) {
        const step done = ppm_block_ ? expand_ppm(bits, limit) : expand_lz(bits, limit);
        // A block of the other kind follows: go on in it.
        if (done != step::limit || window_.produced() >= limit) return done;
    }
}

rar29_decoder::step rar29_decoder::expand_lz(decoding::msb_bit_reader& bits, std::uint64_t limit) {
    while (window_.produced() < limit) {
        if (bits.overrun()) return fail("compressed data ends early");
        const int symbol = codes_.main.decode(bits);
        if (symbol < 256) {
            if (symbol < 0) return fail("bad Huffman code");
            window_.put(static_cast<std::uint8_t>(symbol));
            continue;
        }
        std::uint32_t distance;
        std::uint32_t length;
        if (symbol >= 271) {
            const rar29_slot& length_slot = rar29_length_slots[symbol - 271];
            length = length_slot.base + 3 + bits.read(length_slot.bits);
            const int distance_symbol = codes_.distance.decode(bits);
            if (distance_symbol < 0) return fail("bad Huffman code");
            const rar29_slot& slot = rar29_distance_slots[distance_symbol];
            distance = slot.base + 1;
            if (distance_symbol > 9) {
                // The low 4 bits have their own code, which can repeat the last ones 16 times.
                if (slot.bits > 4) distance += bits.read(slot.bits - 4) << 4;
                if (low_distance_repeats_ > 0) {
                    --low_distance_repeats_;
                    distance += last_low_distance_;
                } else {
                    const int low = codes_.low_distance.decode(bits);
                    if (low < 0) return fail("bad Huffman code");
                    if (low == 16) {
                        low_distance_repeats_ = 15;
                        distance += last_low_distance_;
                    } else {
                        distance += static_cast<std::uint32_t>(low);
                        last_low_distance_ = static_cast<std::uint32_t>(low);
                    }
                }
            } else {
                distance += bits.read(slot.bits);
            }
            if (distance >= 0x2000) ++length;
            if (distance >= 0x40000) ++length;
            old_distances_ = {distance, old_distances_[0], old_distances_[1], old_distances_[2]};
        } else if (symbol == 256) {
            if (bits.read(1)) {
                if (!read_tables(bits)) return step::damaged;
                if (ppm_block_) return step::limit;
                continue;
            }
            tables_needed_ = bits.read(1) != 0;
            return step::end_of_member;
        } else if (symbol == 257) {
            if (!read_filter_from_lz(bits)) return step::damaged;
            return step::filter_added;
        } else if (symbol == 258) {
            if (last_length_ == 0) continue;
            distance = old_distances_[0];
            length = last_length_;
        } else if (symbol < 263) {
            const int which = symbol - 259;
            distance = old_distances_[which];
            for (int i = which; i > 0; --i) old_distances_[i] = old_distances_[i - 1];
            old_distances_[0] = distance;
            const int length_symbol = codes_.length.decode(bits);
            if (length_symbol < 0) return fail("bad Huffman code");
            const rar29_slot& slot = rar29_length_slots[length_symbol];
            length = slot.base + 2 + bits.read(slot.bits);
        } else {
            const rar29_slot& slot = rar29_short_distance_slots[symbol - 263];
            distance = slot.base + 1 + bits.read(slot.bits);
            length = 2;
            old_distances_ = {distance, old_distances_[0], old_distances_[1], old_distances_[2]};
        }
        last_length_ = length;
        if (!match(distance, length)) return step::damaged;
    }
    return step::limit;
}

rar29_decoder::step rar29_decoder::expand_ppm(decoding::msb_bit_reader& bits, std::uint64_t limit) {
    while (window_.produced() < limit) {
        // The range decoder looks a few bytes ahead; more than that past the end is no data.
        if (ppmd_.bytes_past_end() > ppmd_lookahead) return fail("compressed data ends early");
        const int byte = ppmd_.decode_symbol();
        if (byte < 0) return fail("PPM data damaged");
        if (byte != ppm_escape_) {
            window_.put(static_cast<std::uint8_t>(byte));
            continue;
        }
        const int code = ppmd_.decode_symbol();
        switch (code) {
            case -1:
                return fail("PPM data damaged");
            case 0:
                if (!read_tables(bits)) return step::damaged;
                if (!ppm_block_) return step::limit;
                break;
            case 2:
                tables_needed_ = true;
                return step::end_of_member;
            case 3:
                if (!read_filter_from_ppm()) return step::damaged;
                return step::filter_added;
            case 4: {
                std::uint32_t distance = 0;
                for (int i = 0; i < 3; ++i) {
                    const int part = ppmd_.decode_symbol();
                    if (part < 0) return fail("PPM data damaged");
                    distance = distance << 8 | static_cast<std::uint32_t>(part);
                }
                const int length = ppmd_.decode_symbol();
                if (length < 0) return fail("PPM data damaged");
                if (!match(distance + 2, static_cast<std::uint32_t>(length) + 32))
                    return step::damaged;
                break;
            }
            case 5: {
                const int length = ppmd_.decode_symbol();
                if (length < 0) return fail("PPM data damaged");
                if (!match(1, static_cast<std::uint32_t>(length) + 4)) return step::damaged;
                break;
            }
            default:
                window_.put(static_cast<std::uint8_t>(byte));
                break;
        }
    }
    return step::limit;
}

// After a member's last byte its stream says whether the next member of a solid set starts
// with new code tables. Read that marker when it is there (new tables may come first).
void rar29_decoder::end_of_member_marker(decoding::msb_bit_reader& bits) {
    for (int blocks = 0; blocks < 4; ++blocks) {
        if (bits.bits_left() == 0 || bits.overrun()) break;
        if (ppm_block_) {
            if (ppmd_.decode_symbol() != ppm_escape_) break;
            const int code = ppmd_.decode_symbol();
            if (code == 2) {
                tables_needed_ = true;
                return;
            }
            if (code != 0 || !read_tables(bits)) break;
            continue;
        }
        if (codes_.main.decode(bits) != 256) break;
        if (bits.read(1)) {
            if (!read_tables(bits)) break;
            continue;
        }
        tables_needed_ = bits.read(1) != 0;
        return;
    }
    // No marker: a PPM block cannot run on into new data, an LZ block's codes can.
    if (ppm_block_) tables_needed_ = true;
}

bool rar29_decoder::emit(std::uint64_t end, member_sink& sink) {
    if (end <= written_) return true;
    std::span<const std::uint8_t> first;
    std::span<const std::uint8_t> second;
    window_.pieces(written_, static_cast<std::size_t>(end - written_), first, second);
    written_ = end;
    if (!refusal_.empty() || sink_refused_) return true;
    if (!sink.take(first) || (!second.empty() && !sink.take(second))) sink_refused_ = true;
    return !sink_refused_;
}

bool rar29_decoder::run_filters(member_sink& sink) {
    auto& pending = filters_.pending();
    const pending_filter first = pending.front();
    const std::uint64_t end = first.start + first.length;
    std::span<const std::uint8_t> head;
    std::span<const std::uint8_t> tail;
    window_.pieces(first.start, first.length, head, tail);
    if (!filter_memory_) {
        filter_memory_.reset(static_cast<std::uint8_t*>(std::calloc(filter_memory_size, 1)));
        if (!filter_memory_) throw std::bad_alloc();
    }
    const std::span<std::uint8_t> memory(filter_memory_.get(), filter_memory_size);
    std::copy(head.begin(), head.end(), memory.begin());
    std::copy(tail.begin(), tail.end(), memory.begin() + static_cast<std::ptrdiff_t>(head.size()));

    filtered_block result{0, first.length};
    bool known = true;
    std::uint32_t block_length = first.length;
    while (!pending.empty()) {
        const pending_filter filter = pending.front();
        if (filter.start != first.start || filter.length != block_length) break;
        pending.pop_front();
        const filter_program& program = filters_.program(filter.program);
        if (!program.filter) {
            if (refusal_.empty()) refusal_ = unknown_filter_problem(program);
            known = false;
            continue;
        }
        if (!known) continue;
        if (result.offset != 0)
            std::memmove(memory.data(), memory.data() + result.offset, result.length);
        const auto ran =
            run_filter(*program.filter, memory, filter.registers, filter.start - member_start_);
        if (!ran)
            return fail(std::string(filter_name(*program.filter)) + " filter refused its block"),
                   false;
        result = *ran;
        block_length = result.length;
    }
    if (!pending.empty() && pending.front().start < end)
        return fail("filter blocks overlap"), false;

    written_ = end;
    if (!refusal_.empty() || sink_refused_) return true;
    if (!sink.take(std::span<const std::uint8_t>(memory.data() + result.offset, result.length)))
        sink_refused_ = true;
    return !sink_refused_;
}

decoding::decode_result rar29_decoder::decode(decoding::byte_source& packed,
                                              std::uint64_t unpacked_size, std::size_t dictionary,
                                              member_sink& sink) {
    problem_.clear();
    refusal_.clear();
    sink_refused_ = false;
    if (unpacked_size == 0) return decoding::complete();

    window_.reserve(std::max(dictionary, min_window));
    filters_.drop_pending();
    bits_.emplace(packed);
    decoding::decode_result result = decode_member(*bits_, unpacked_size, sink);
    ppmd_input_->bits = nullptr;
    bits_.reset();
    return result;
}

decoding::decode_result rar29_decoder::decode_member(decoding::msb_bit_reader& bits,
                                                     std::uint64_t unpacked_size,
                                                     member_sink& sink) {
    ppmd_input_->bits = &bits;
    member_start_ = window_.produced();
    member_end_ = member_start_ + unpacked_size;
    written_ = member_start_;

    bool ended = false;
    if (ppm_block_) tables_needed_ = true;
    if (tables_needed_) {
        if (!read_tables(bits)) ended = true;
        tables_needed_ = false;
    }
    while (problem_.empty()) {
        auto& pending = filters_.pending();
        // Everything before the next filter's block goes out as it is.
        std::uint64_t ready = std::min(window_.produced(), member_end_);
        if (!pending.empty()) {
            if (pending.front().start < written_) {
                fail("filter block starts before the data written");
                break;
            }
            ready = std::min(ready, pending.front().start);
        }
        if (!emit(ready, sink)) break;
        if (!pending.empty() && written_ == pending.front().start &&
            window_.produced() >= pending.front().start + pending.front().length &&
            pending.front().start < member_end_) {
            if (!run_filters(sink) || sink_refused_) break;
            continue;
        }
        if (ended || window_.produced() >= member_end_) break;

        std::uint64_t limit =
            std::min<std::uint64_t>(member_end_, written_ + window_.size() - step_overshoot);
        if (!pending.empty())
            limit = std::min(limit, pending.front().start + pending.front().length);
        if (limit <= window_.produced()) {
            fail("filter block larger than the window");
            break;
        }
        const step done = expand(bits, limit);
        if (done == step::damaged) break;
        if (done == step::end_of_member) ended = true;
    }
    if (!problem_.empty()) return decoding::damaged(problem_);
    if (sink_refused_)
        return sink.refused() ? decoding::refused()
                              : decoding::damaged("more data than the member's size");
    if (!ended) {
        end_of_member_marker(bits);
        problem_.clear();
    }
    if (!filters_.pending().empty() && filters_.pending().front().start < member_end_)
        return decoding::damaged("filter block runs past the end of the member");
    if (window_.produced() < member_end_)
        return decoding::damaged("data ends before the member does");
    if (!refusal_.empty()) return decoding::damaged(refusal_);
    return decoding::complete();
}

}  // namespace archive::rar
