// UltraCompressor II's "ultra" method: LZ77 over a 64 KB window primed with a master, Huffman
// codes sent block by block as changes to the previous block's code lengths.
//
// The bits come in 16-bit little-endian words, each read from its most significant bit:
//
//   stream  := block* 0
//   block   := 1 codes symbol* end-of-block
//   codes   := 0                         the default lengths (for the previous ones too)
//            | 1 kinds:2 tree:15*3 sent  kinds bit 0: the 28 control bytes other than TAB, LF,
//                                        FF and CR are sent, bit 1: the 128 high bytes are;
//                                        the rest of the 344 symbols always are
//   sent    := (change | 14 count)*      each a symbol of the code of the 15 tree lengths;
//                                        change c turns the symbol's previous length p into
//                                        the c-th length in p's order of nearness; 14 repeats
//                                        the last change count + 5 times
//   symbol  := byte (0-255) | distance (256-315) extra length extra
//
// The first code holds the 256 bytes and 60 distance classes (1-15; 16-255 by 16, 4 extra
// bits; 256-4095 by 256, 8 bits; 4096-65535 by 4096, 12 bits), the second the 28 length classes
// (3-10; 11-26 by 2; 27-90 by 8; 91, 155, 667, 2715 with 6, 9, 11 and 15 bits). Distance 64001
// ends the block (its length symbol is still sent). Codes are canonical, at most 13 bits.
#include "archive/uc2/uc2_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "archive/decoding/bit_reader.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/prefix_code.h"

namespace archive::uc2 {
namespace {

using archive::member_output;
using namespace archive::decoding;

constexpr int byte_symbols = 256;
constexpr int distance_symbols = 60;
constexpr int length_symbols = 28;
constexpr int all_symbols = byte_symbols + distance_symbols + length_symbols;
constexpr int longest_code = 13;
constexpr int tree_symbols = 15;
constexpr int repeat_symbol = 14;
constexpr std::uint32_t end_of_block = 64001;
constexpr std::size_t window = 65536;

struct class_range {
    std::uint16_t base;
    std::uint8_t extra;
};

constexpr std::array<class_range, distance_symbols> distance_classes = [] {
    std::array<class_range, distance_symbols> classes{};
    for (int i = 0; i < 15; ++i) {
        classes[i] = {static_cast<std::uint16_t>(i + 1), 0};
        classes[15 + i] = {static_cast<std::uint16_t>(16 * (i + 1)), 4};
        classes[30 + i] = {static_cast<std::uint16_t>(256 * (i + 1)), 8};
        classes[45 + i] = {static_cast<std::uint16_t>(4096 * (i + 1)), 12};
    }
    return classes;
}();

constexpr std::array<class_range, length_symbols> length_classes = [] {
    std::array<class_range, length_symbols> classes{};
    int base = 3;
    const auto add = [&](int at, int count, int extra) {
        for (int i = 0; i < count; ++i) {
            classes[at + i] = {static_cast<std::uint16_t>(base), static_cast<std::uint8_t>(extra)};
            base += 1 << extra;
        }
    };
    add(0, 8, 0);
    add(8, 8, 1);
    add(16, 8, 3);
    add(24, 1, 6);
    add(25, 1, 9);
    add(26, 1, 11);
    add(27, 1, 15);
    return classes;
}();

// For each previous length, the lengths in the order the changes 0-13 name them: the same
// length, then nearer before farther (shorter first), 0 where the longer ones run out. From 0:
// 0, then 13 down to 1.
constexpr std::array<std::array<std::uint8_t, 14>, 14> nearness = [] {
    std::array<std::array<std::uint8_t, 14>, 14> order{};
    order[0][0] = 0;
    for (int c = 1; c < 14; ++c) order[0][c] = static_cast<std::uint8_t>(14 - c);
    for (int previous = 1; previous < 14; ++previous) {
        int at = 0;
        bool zero_given = false;
        order[previous][at++] = static_cast<std::uint8_t>(previous);
        for (int step = 1; step < 14; ++step) {
            if (previous - step >= 1)
                order[previous][at++] = static_cast<std::uint8_t>(previous - step);
            if (previous + step <= 13) {
                order[previous][at++] = static_cast<std::uint8_t>(previous + step);
            } else if (!zero_given) {
                order[previous][at++] = 0;
                zero_given = true;
            }
        }
    }
    return order;
}();

constexpr std::array<std::uint8_t, all_symbols> default_lengths = [] {
    constexpr std::uint8_t runs[][2] = {{10, 9},  {1, 7},    {1, 9},  {1, 7},  {19, 9}, {1, 7},
                                        {13, 8},  {1, 7},    {11, 8}, {1, 7},  {33, 8}, {1, 7},
                                        {35, 8},  {128, 10}, {16, 6}, {12, 7}, {6, 8},  {10, 9},
                                        {16, 10}, {9, 4},    {9, 5},  {10, 6}};
    std::array<std::uint8_t, all_symbols> lengths{};
    int at = 0;
    for (const auto& run : runs)
        for (int i = 0; i < run[0]; ++i) lengths[at++] = run[1];
    return lengths;
}();

// Which symbols a block's code lengths are sent for.
bool sent(int symbol, unsigned kinds) {
    if (symbol >= byte_symbols || (symbol >= 32 && symbol < 128)) return true;
    if (symbol == 9 || symbol == 10 || symbol == 12 || symbol == 13) return true;
    return symbol < 128 ? (kinds & 1) != 0 : (kinds & 2) != 0;
}

// An archive_input over a range of another with each pair of bytes swapped, so that the most
// significant bit first reader takes the 16-bit little-endian words as UC2 does. A range of odd
// length ends in a word whose upper byte is zero.
class word_swapped_input final : public archive_input {
  public:
    word_swapped_input(const archive_input& inner, std::uint64_t offset, std::uint64_t length)
        : inner_(inner), offset_(offset) {
        const std::uint64_t size = inner.size();
        length_ = offset >= size ? 0 : std::min(length, size - offset);
        size_ = length_ + (length_ & 1);
    }
    std::uint64_t size() const override { return size_; }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override {
        if (offset >= size_) return 0;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
        const std::uint64_t start = offset & ~std::uint64_t{1};
        const std::uint64_t end = std::min(size_, (offset + count + 1) & ~std::uint64_t{1});
        buffer_.assign(static_cast<std::size_t>(end - start), 0);
        const std::size_t available =
            static_cast<std::size_t>(std::min<std::uint64_t>(end, length_) - start);
        const auto got = inner_.read_at(offset_ + start, std::span(buffer_.data(), available));
        if (!got || *got < available) return std::nullopt;
        for (std::size_t i = 0; i + 1 < buffer_.size(); i += 2)
            std::swap(buffer_[i], buffer_[i + 1]);
        std::memcpy(out.data(), buffer_.data() + (offset - start), count);
        return count;
    }

  private:
    const archive_input& inner_;
    std::uint64_t offset_;
    std::uint64_t length_;
    std::uint64_t size_;
    mutable std::vector<std::uint8_t> buffer_;
};

// Between the window and the member's output: keeps the check of the decoded bytes and undoes
// the delta coding.
class checked_output final : public member_output {
  public:
    checked_output(member_output& inner, int delta) : inner_(inner), delta_(delta) {}
    check16 check;
    std::uint64_t handed = 0;

    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t) override { return true; }
    void close_member(bool) override {}
    bool write_member(std::span<const std::uint8_t> bytes) override {
        check.update(bytes);
        handed += bytes.size();
        if (delta_ == 0) return inner_.write_member(bytes);
        undone_.resize(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto value = static_cast<std::uint8_t>(bytes[i] + last_[at_]);
            last_[at_] = value;
            undone_[i] = value;
            if (++at_ == delta_) at_ = 0;
        }
        return inner_.write_member(undone_);
    }

  private:
    member_output& inner_;
    int delta_;
    int at_ = 0;
    std::array<std::uint8_t, 16> last_{};
    std::vector<std::uint8_t> undone_;
};

class sink_output final : public member_output {
  public:
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t) override { return true; }
    bool write_member(std::span<const std::uint8_t>) override { return true; }
    void close_member(bool) override {}
};

using bits_type = msb_bit_reader;
using tree_code = prefix_code<bit_order::msb_first, 7, 7>;
using main_code = prefix_code<bit_order::msb_first, 11, longest_code>;
using length_code = prefix_code<bit_order::msb_first, 9, longest_code>;

class ultra_decoder {
  public:
    ultra_decoder(bits_type& bits, bounded_output& out) : bits_(bits), out_(out) {}

    decode_result run() {
        previous_ = default_lengths;
        for (;;) {
            const bool more = bits_.read(1) != 0;
            if (bits_.overrun()) return ends_early();
            if (!more) return complete();
            if (auto problem = read_codes(); !problem.ok()) return problem;
            if (auto problem = read_block(); !problem.ok()) return problem;
        }
    }

  private:
    static decode_result ends_early() { return damaged("its compressed data ends early"); }

    decode_result read_codes() {
        std::array<std::uint8_t, all_symbols> lengths{};
        if (bits_.read(1) == 0) {
            lengths = default_lengths;
        } else {
            const unsigned kinds = bits_.read(2);
            std::array<std::uint8_t, tree_symbols> tree_lengths{};
            for (auto& length : tree_lengths) length = static_cast<std::uint8_t>(bits_.read(3));
            if (!decodes(tree_.build(tree_lengths))) return damaged("a bad code-length code");
            int count = 0;
            for (int symbol = 0; symbol < all_symbols; ++symbol) count += sent(symbol, kinds);
            std::array<std::uint8_t, all_symbols> changes{};
            int given = 0;
            int last = 0;
            while (given < count) {
                const int change = tree_.decode(bits_);
                if (change < 0 || bits_.overrun()) return damaged("a bad code length");
                if (change != repeat_symbol) {
                    last = change;
                    changes[given++] = static_cast<std::uint8_t>(change);
                    continue;
                }
                const int repeat = tree_.decode(bits_);
                if (repeat < 0) return damaged("a bad code length");
                const int times = repeat + 5;
                if (times > count - given) return damaged("code lengths run past the symbols");
                for (int i = 0; i < times; ++i) changes[given++] = static_cast<std::uint8_t>(last);
            }
            int next = 0;
            for (int symbol = 0; symbol < all_symbols; ++symbol)
                lengths[symbol] =
                    sent(symbol, kinds) ? nearness[previous_[symbol]][changes[next++]] : 0;
        }
        if (bits_.overrun()) return ends_early();
        previous_ = lengths;
        const std::span<const std::uint8_t> all(lengths);
        if (!decodes(main_.build(all.first(byte_symbols + distance_symbols))) ||
            !decodes(lengths_.build(all.subspan(byte_symbols + distance_symbols))))
            return damaged("a bad Huffman code");
        return complete();
    }

    decode_result read_block() {
        for (;;) {
            const int symbol = main_.decode(bits_);
            if (symbol < 0) return damaged("a bad Huffman code");
            if (symbol < byte_symbols) {
                if (!out_.put(static_cast<std::uint8_t>(symbol))) return full();
            } else {
                const class_range distance_class = distance_classes[symbol - byte_symbols];
                const std::uint32_t distance =
                    distance_class.base + bits_.read(distance_class.extra);
                const int length_symbol = lengths_.decode(bits_);
                if (length_symbol < 0) return damaged("a bad Huffman code");
                if (distance == end_of_block) return bits_.overrun() ? ends_early() : complete();
                const class_range length_class = length_classes[length_symbol];
                const std::uint32_t length = length_class.base + bits_.read(length_class.extra);
                if (!out_.copy(distance, length)) return full();
            }
            if (bits_.overrun()) return ends_early();
        }
    }

    decode_result full() {
        if (out_.refused()) return refused();
        return damaged("it decodes to more than its header's size");
    }

    bits_type& bits_;
    bounded_output& out_;
    std::array<std::uint8_t, all_symbols> previous_{};
    tree_code tree_;
    main_code main_;
    length_code lengths_;
};

}  // namespace

void check16::update(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    std::uint16_t value = value_;
    if (odd_ && !bytes.empty()) {
        value ^= static_cast<std::uint16_t>(bytes[0] << 8);
        at = 1;
        odd_ = false;
    }
    for (; at + 1 < bytes.size(); at += 2)
        value ^= static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    if (at < bytes.size()) {
        value ^= bytes[at];
        odd_ = true;
    }
    value_ = value;
}

std::optional<int> delta_of_method(std::uint16_t method) {
    if (method >= 1 && method <= 9) return 0;
    if (method >= 21 && method <= 29) return 1;
    if (method >= 30 && method <= 39) return method - 29;
    if (method >= 40 && method <= 49) return method - 39;
    return std::nullopt;
}

stream_result decode_stream(const archive_input& input, std::uint64_t offset, std::uint64_t length,
                            std::span<const std::uint8_t> history, int delta, member_output& output,
                            std::uint64_t declared_size, bool exact) {
    stream_result result;
    checked_output checked(output, delta);
    bounded_output out(window);
    if (history.size() > window) history = history.last(window);
    if (!history.empty()) {
        sink_output sink;
        out.start_member(sink, history.size());
        out.put(history);
        out.finish();
    }
    out.start_member(checked, declared_size);

    const word_swapped_input words(input, offset, length);
    byte_source source(words, 0, words.size());
    bits_type bits(source);
    ultra_decoder decoder(bits, out);
    result.result = decoder.run();
    const decode_result finished = out.finish();
    if (result.result.ok() && !finished.ok()) result.result = finished;
    if (result.result.ok() && exact && out.produced() != declared_size)
        result.result = damaged("it decodes to fewer bytes than its header's size");
    result.check = checked.check.value();
    result.produced = checked.handed;
    return result;
}

memory_result decode_to_memory(const archive_input& input, std::uint64_t offset,
                               std::uint64_t length, std::span<const std::uint8_t> history,
                               int delta, std::uint64_t limit, bool exact) {
    class collecting_output final : public member_output {
      public:
        explicit collecting_output(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
        void make_directory(std::string_view) override {}
        bool open_member(std::string_view, std::uint64_t) override { return true; }
        bool write_member(std::span<const std::uint8_t> bytes) override {
            bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
            return true;
        }
        void close_member(bool) override {}

      private:
        std::vector<std::uint8_t>& bytes_;
    };
    memory_result result;
    collecting_output collected(result.bytes);
    const stream_result decoded =
        decode_stream(input, offset, length, history, delta, collected, limit, exact);
    result.result = decoded.result;
    result.check = decoded.check;
    return result;
}

}  // namespace archive::uc2
