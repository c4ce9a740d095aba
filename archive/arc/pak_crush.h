// PAK method 10 (crushed): packing under an LZW whose table of 8,192 strings, once full,
// recycles a little-used slot found by a scan of usage numbers, and whose codes switch between
// two forms as the data changes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/arc/arc_output.h"
#include "archive/decoding/byte_source.h"

namespace archive::arc {

// The string table that the writer and the reader of crushed data keep in step. A slot holds
// (prefix slot, last byte); its string is its prefix's string plus that byte.
class crush_dictionary {
  public:
    static constexpr unsigned size = 8192;
    static constexpr unsigned end_code = 256;
    static constexpr unsigned first_string = 257;
    static constexpr unsigned no_prefix = 0xFFFF;  // the bytes 0..255

    crush_dictionary();

    unsigned count() const { return count_; }
    bool full() const { return count_ == size; }
    unsigned prefix(unsigned code) const { return prefix_[code]; }
    std::uint8_t byte(unsigned code) const { return byte_[code]; }

    // A code was read: its string and every string it extends get usage 4 (a code naming the
    // slot not yet filled has no string yet).
    void mark(unsigned code);
    // The slot the next string goes to: the next unused one, or once the table is full the one
    // the recycling scan finds, were `code` marked first. Changes nothing.
    unsigned slot_for_next(unsigned code);
    // After `code` (marked): (previous, first byte of code's string as it reads once the slot
    // has its new prefix) goes to the next unused slot or the recycled one. Returns the slot.
    // A string that would run into itself is bad data (decode_failure).
    unsigned add(unsigned previous, unsigned code);
    // The first byte of a code's string; decode_failure when its prefixes loop.
    std::uint8_t first_byte(unsigned code) const;
    // Writes the string of a code into `text`, ending at its end; returns where it starts.
    // decode_failure when its prefixes loop or it is longer than the table.
    std::size_t spell(unsigned code, std::vector<std::uint8_t>& text) const;

  private:
    // The recycling scan: from where the last one stopped, the first slot with the smallest
    // usage; every slot passed loses one (in 8 bits: 0 becomes 255), up to the first that
    // reaches 0. With commit false nothing changes.
    unsigned scan(bool commit);

    unsigned count_ = first_string;
    unsigned scan_start_ = first_string;
    std::vector<std::uint16_t> prefix_;
    std::vector<std::uint8_t> byte_, usage_;
};

// How crushed codes are written at the moment: after a flag bit (0: an 8-bit byte, 1: a string
// code less 256) or as one plain code (a byte b as 255 - b); and how wide the codes are.
class crush_code_form {
  public:
    static constexpr unsigned window = 500;
    static constexpr unsigned plain_from = 375;  // strings in the window that make codes plain

    bool flagged() const { return flagged_; }
    unsigned width() const { return width_; }
    // A code was read: counted in the window, which may change the form.
    void count(unsigned code);
    // The table has grown (or not) for that code: the width may grow.
    void grown(unsigned table_count);

  private:
    void due_from_width() { due_ = (1 << width_) - (flagged_ ? 0 : 256); }

    bool flagged_ = true;
    unsigned width_ = 1;
    int due_ = 2;  // the width grows once (slots in use - 257) reaches this
    bool recent_[window] = {};
    unsigned at_ = 0;
    unsigned strings_ = 0;
};

void uncrush(decoding::byte_source& input, decoded_output& out);

}  // namespace archive::arc
