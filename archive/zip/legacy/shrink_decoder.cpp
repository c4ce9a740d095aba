// Shrink (method 1): LZW with codes of 9 to 13 bits, least significant bit first.
//
//   stream  := code*          codes 0-255 are bytes, 257-8191 strings made while decoding
//   control := 256 1          the next codes are one bit wider (at most 13)
//            | 256 2          partial clear: every string that no other string extends is freed
//
// Each code after the first adds the previous code's string plus the first byte of the current
// one, in the lowest free code; a code naming that very slot (not yet made) stands for the
// previous string plus its own first byte. Freed codes are reused lowest first.
#include <array>
#include <memory>

#include "archive/zip/legacy/legacy_decoding.h"

namespace archive::zip::legacy {
namespace {

constexpr int first_free_code = 257;
constexpr int table_size = 8192;
constexpr int no_code = -1;

class string_table {
  public:
    string_table() {
        for (int code = 0; code < 256; ++code) {
            prefix_[code] = no_code;
            byte_[code] = static_cast<std::uint8_t>(code);
            in_use_[code] = true;
        }
    }
    bool in_use(int code) const { return code >= 0 && code < table_size && in_use_[code]; }
    // The lowest free code, or table_size when none is.
    int next_free() {
        while (free_cursor_ < table_size && in_use_[free_cursor_]) ++free_cursor_;
        return free_cursor_;
    }
    void add(int prefix, std::uint8_t byte) {
        const int code = next_free();
        if (code >= table_size) return;
        prefix_[code] = prefix;
        byte_[code] = byte;
        in_use_[code] = true;
    }
    // Writes the string of code backwards into scratch; returns its length, 0 when the chain is
    // broken or loops.
    std::size_t spell(int code, std::array<std::uint8_t, table_size>& scratch) const {
        std::size_t length = 0;
        while (code != no_code) {
            if (!in_use(code) || length == scratch.size()) return 0;
            scratch[length++] = byte_[code];
            code = prefix_[code];
        }
        return length;
    }
    void partial_clear() {
        std::array<bool, table_size> extended{};
        for (int code = first_free_code; code < table_size; ++code)
            if (in_use_[code] && prefix_[code] >= 0) extended[prefix_[code]] = true;
        for (int code = first_free_code; code < table_size; ++code)
            if (in_use_[code] && !extended[code]) in_use_[code] = false;
        free_cursor_ = first_free_code;
    }

  private:
    std::array<int, table_size> prefix_{};
    std::array<std::uint8_t, table_size> byte_{};
    std::array<bool, table_size> in_use_{};
    int free_cursor_ = first_free_code;
};

}  // namespace

decode_result unshrink(decoding::byte_source& compressed, bounded_output& output) {
    lsb_bit_reader bits(compressed);
    auto table = std::make_unique<string_table>();
    auto scratch = std::make_unique<std::array<std::uint8_t, table_size>>();
    int width = 9;
    int previous = no_code;
    std::uint8_t previous_first = 0;
    while (!output.reached()) {
        const int code = static_cast<int>(bits.read(width));
        if (bits.overrun()) return failure("compressed data ends early");
        if (code == 256) {
            const std::uint32_t control = bits.read(width);
            if (control == 1) {
                if (width == 13) return failure("code width past 13 bits");
                ++width;
            } else if (control == 2) {
                table->partial_clear();
            } else {
                return failure("bad control code");
            }
            continue;
        }
        std::size_t length = 0;
        std::uint8_t first = 0;
        if (table->in_use(code)) {
            length = table->spell(code, *scratch);
            if (length == 0) return failure("bad code");
            first = (*scratch)[length - 1];
            if (previous != no_code) table->add(previous, first);
        } else {
            // The code being made right now: the previous string and its own first byte.
            if (previous == no_code || code != table->next_free()) return failure("bad code");
            table->add(previous, previous_first);
            length = table->spell(code, *scratch);
            if (length == 0) return failure("bad code");
            first = previous_first;
        }
        for (std::size_t i = length; i > 0 && !output.reached(); --i) output.put((*scratch)[i - 1]);
        previous = code;
        previous_first = first;
    }
    return decoded();
}

}  // namespace archive::zip::legacy
