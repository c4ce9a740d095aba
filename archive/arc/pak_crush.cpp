// The crushed-member decoder.
//
// Bit grammar of a method 10 member (least significant bit first), read as packed data:
//   codes := { code } end
//   flagged form: 0 byte:8         a byte (code 0..255)
//                 1 n:width        code 256 + n (256 ends the data, 257... strings)
//   plain form:   c:width          c >= 256: code c;  c < 256: the byte 255 - c
// Table: codes 0..255 are the bytes, 256 the end, 257..8191 strings. Each code read, in turn:
//   1. the code's string and all it extends (its prefixes down to the byte) get usage 4;
//   2. it is counted in a window of the last 500 codes; the form is plain while at least 375
//      of them were strings, flagged below that; on a change of form the next width increase
//      is due afresh (below);
//   3. for every code but the first, (previous code, first byte of this code's string) goes
//      to a slot with usage 2: the next unused one while the table grows (a code naming that
//      very slot is the previous string plus its own first byte); once all 8,192 are in use,
//      the slot a scan finds: from where the last scan stopped (first 257), step to the next
//      slot (after 8,191 comes 257), keep the first with the smallest usage, then lower the
//      stepped slot's usage by one (8 bits: 0 becomes 255); stop once a usage reaches 0 or the
//      scan is back at its start. Nothing protects a slot other strings extend: their strings
//      change with it, and the first byte is taken once the slot has its new prefix;
//   4. the code's string, as the table now reads, is the output;
//   5. the width (first 1) grows by one once (slots in use - 257) reaches the due point (first
//      2), which then becomes 1 << width, less 256 in the plain form.
// (As unar, whose reader follows the original decruncher, reads crushed data.)
#include "archive/arc/pak_crush.h"

#include <memory>

#include "archive/arc/arc_rle90.h"
#include "archive/decoding/bit_reader.h"

namespace archive::arc {

crush_dictionary::crush_dictionary() : prefix_(size, no_prefix), byte_(size), usage_(size) {
    for (unsigned code = 0; code < 256; ++code) byte_[code] = static_cast<std::uint8_t>(code);
}

void crush_dictionary::mark(unsigned code) {
    for (unsigned steps = 0; code < count_ && code != no_prefix && steps < size; ++steps) {
        usage_[code] = 4;
        code = prefix_[code];
    }
}

unsigned crush_dictionary::scan(bool commit) {
    unsigned index = scan_start_, smallest_at = 0, smallest = 256;
    do {
        if (++index == size) index = first_string;
        if (usage_[index] < smallest) {
            smallest_at = index;
            smallest = usage_[index];
        }
        const auto lowered = static_cast<std::uint8_t>(usage_[index] - 1);
        if (commit) usage_[index] = lowered;
        if (lowered == 0) break;
    } while (index != scan_start_);
    if (commit) scan_start_ = index;
    return smallest_at;
}

unsigned crush_dictionary::slot_for_next(unsigned code) {
    if (!full()) return count_;
    // Marking sets usages to 4: keep the old ones, look, put them back.
    std::vector<std::pair<unsigned, std::uint8_t>> kept;
    for (unsigned walk = code, steps = 0; walk < count_ && walk != no_prefix && steps < size;
         ++steps, walk = prefix_[walk])
        kept.emplace_back(walk, usage_[walk]);
    mark(code);
    const unsigned slot = scan(false);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) usage_[it->first] = it->second;
    return slot;
}

std::uint8_t crush_dictionary::first_byte(unsigned code) const {
    for (unsigned steps = 0; steps < size; ++steps) {
        if (prefix_[code] == no_prefix) return byte_[code];
        code = prefix_[code];
    }
    throw decode_failure("crushed string runs into itself");
}

unsigned crush_dictionary::add(unsigned previous, unsigned code) {
    unsigned slot;
    if (!full()) {
        slot = count_;
        byte_[slot] = code < count_ ? first_byte(code) : first_byte(previous);
        prefix_[slot] = static_cast<std::uint16_t>(previous);
        ++count_;
    } else {
        slot = scan(true);
        prefix_[slot] = static_cast<std::uint16_t>(previous);
        byte_[slot] = first_byte(code);
    }
    usage_[slot] = 2;
    return slot;
}

std::size_t crush_dictionary::spell(unsigned code, std::vector<std::uint8_t>& text) const {
    std::size_t start = text.size();
    for (;;) {
        if (start == 0) throw decode_failure("crushed string runs into itself");
        text[--start] = byte_[code];
        if (prefix_[code] == no_prefix) return start;
        code = prefix_[code];
    }
}

void crush_code_form::count(unsigned code) {
    const bool string = code >= crush_dictionary::first_string;
    strings_ += string;
    strings_ -= recent_[at_];
    recent_[at_] = string;
    at_ = (at_ + 1) % window;
    const bool flagged = strings_ < plain_from;
    if (flagged != flagged_) {
        flagged_ = flagged;
        due_from_width();
    }
}

void crush_code_form::grown(unsigned table_count) {
    if (static_cast<int>(table_count) - static_cast<int>(crush_dictionary::first_string) >= due_) {
        ++width_;
        due_from_width();
    }
}

void uncrush(decoding::byte_source& input, decoded_output& out) {
    auto dictionary = std::make_unique<crush_dictionary>();
    crush_code_form form;
    decoding::lsb_bit_reader bits(input);
    rle90_expander expander(out);
    std::vector<std::uint8_t> text(crush_dictionary::size);
    int previous = -1;

    for (;;) {
        const unsigned width = form.width();
        unsigned code;
        if (form.flagged()) {
            if (bits.bits_left() < 1) throw decode_failure("compressed data ends early");
            const bool string = bits.read(1);
            const unsigned field = string ? width : 8;
            if (bits.bits_left() < field) throw decode_failure("compressed data ends early");
            code = bits.read(static_cast<int>(field)) + (string ? 256 : 0);
        } else {
            if (bits.bits_left() < width) throw decode_failure("compressed data ends early");
            code = bits.read(static_cast<int>(width));
            if (code < 256) code = 255 - code;
        }
        if (code == crush_dictionary::end_code) break;
        // The first code is a byte; later ones name a slot in use, or while the table grows
        // the one about to be filled.
        const unsigned highest = previous < 0 ? 255 : dictionary->count();
        if (code >= crush_dictionary::size || code > highest)
            throw decode_failure("LZW code out of range");

        dictionary->mark(code);
        form.count(code);
        if (previous >= 0) dictionary->add(static_cast<unsigned>(previous), code);
        const std::size_t start = dictionary->spell(code, text);
        expander.put(std::span<const std::uint8_t>(text.data() + start, text.size() - start));
        form.grown(dictionary->count());
        previous = static_cast<int>(code);
    }
}

}  // namespace archive::arc
