// PAK method 10 (crushed): packing under an LZW whose table of 8,192 strings recycles its
// least-used entry when full, and whose codes switch between two forms as the data changes.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "machine/extractors/arc/arc_output.h"
#include "machine/extractors/decoding/byte_source.h"

namespace extractors::arc {

// The string table that the writer and the reader of crushed data keep in step.
class crush_dictionary {
  public:
    static constexpr unsigned size = 8192;
    static constexpr unsigned end_code = 256;
    static constexpr unsigned first_string = 257;

    crush_dictionary();

    // The slot the next added string takes: the next unused one, or once the table is full the
    // least-used string that no other extends, other than `keep` (ties: the longest held).
    unsigned next_slot(unsigned keep) const;
    // Puts (prefix, byte) at next_slot(prefix).
    void add(unsigned prefix, std::uint8_t byte);
    // A string code was read or written.
    void used(unsigned code);

    unsigned count() const { return count_; }
    bool full() const { return count_ == size; }
    bool in_use(unsigned code) const { return code < count_; }
    unsigned prefix(unsigned code) const { return prefix_[code]; }
    std::uint8_t byte(unsigned code) const { return byte_[code]; }
    unsigned length(unsigned code) const { return length_[code]; }

  private:
    unsigned count_ = first_string;
    std::vector<std::uint16_t> prefix_, length_, children_;
    std::vector<std::uint8_t> byte_;
    std::vector<std::uint32_t> usage_, added_;  // uses, and when the string was put in its slot
    std::uint32_t additions_ = 0;
    // (uses, when added, slot) of the strings no other extends.
    std::set<std::tuple<std::uint32_t, std::uint32_t, unsigned>> recyclable_;
};

// How crushed codes are written at the moment: after a flag bit (0: an 8-bit byte, 1: a string
// code less 256) or as one plain code (a byte b as 255 - b); and how wide the codes are.
class crush_code_form {
  public:
    static constexpr unsigned window = 500;
    static constexpr unsigned plain_from = 375;  // strings in the window that make codes plain

    bool flagged() const { return flagged_; }
    unsigned width(const crush_dictionary& dictionary) const;
    // Counts one more code in the window, then picks the form for the next.
    void count(unsigned code);

  private:
    bool flagged_ = true;
    bool recent_[window] = {};
    unsigned at_ = 0;
    unsigned strings_ = 0;
};

void uncrush(decoding::byte_source& input, decoded_output& out);

}  // namespace extractors::arc
