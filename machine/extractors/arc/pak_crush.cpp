// The crushed-member decoder.
//
// Bit grammar of a method 10 member (least significant bit first), read as packed data:
//   codes := { code } end
//   flagged form: 0 byte:8         a byte (code 0..255)
//                 1 n:width        code 256 + n (256 ends the data, 257... strings)
//   plain form:   c:width          c >= 256: code c;  c < 256: the byte 255 - c
//   width: the fewest bits (at least 1) for the highest slot in use before the string the
//   previous code began is added, less 256 in the flagged form.
// The form starts flagged; after each code it becomes plain while at least 375 of the last 500
// codes were strings, flagged again below that.
// Table: codes 0..255 are the bytes, 256 the end, 257..8191 strings. After every code but the
// first, (previous code, first byte of this code's string) goes to the next slot: the next
// unused one, or once all 8,192 are in use the least-used string no other string extends, not
// the previous code (ties: the one held longest). While the table grows, a code naming the next
// unused slot is the previous string plus its own first byte. Every string code read counts as
// one use, counted before the slot for the new string is chosen; once the table is full a code
// always names what its slot holds when it is read.
// (The plain form's bytes, the widths and the recycling order are as unar reads crushed data.)
#include "machine/extractors/arc/pak_crush.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "machine/extractors/arc/arc_rle90.h"
#include "machine/extractors/decoding/bit_reader.h"

namespace extractors::arc {

crush_dictionary::crush_dictionary()
    : prefix_(size), length_(size), children_(size), byte_(size), usage_(size), added_(size) {
    for (unsigned code = 0; code < 256; ++code) {
        byte_[code] = static_cast<std::uint8_t>(code);
        length_[code] = 1;
    }
}

unsigned crush_dictionary::next_slot(unsigned keep) const {
    if (!full()) return count_;
    for (auto [usage, added, slot] : recyclable_)
        if (slot != keep) return slot;
    return size;  // nothing can be recycled: the table stays as it is
}

void crush_dictionary::add(unsigned prefix, std::uint8_t byte) {
    unsigned slot = next_slot(prefix);
    if (slot >= size) return;
    if (full()) {
        recyclable_.erase({usage_[slot], added_[slot], slot});
        unsigned old_prefix = prefix_[slot];
        if (old_prefix >= first_string && --children_[old_prefix] == 0)
            recyclable_.insert({usage_[old_prefix], added_[old_prefix], old_prefix});
    } else {
        ++count_;
    }
    prefix_[slot] = static_cast<std::uint16_t>(prefix);
    byte_[slot] = byte;
    length_[slot] = static_cast<std::uint16_t>(length_[prefix] + 1);
    usage_[slot] = 0;
    added_[slot] = ++additions_;
    recyclable_.insert({0, added_[slot], slot});
    if (prefix >= first_string && children_[prefix]++ == 0)
        recyclable_.erase({usage_[prefix], added_[prefix], prefix});
}

void crush_dictionary::used(unsigned code) {
    if (code < first_string) return;
    bool listed = children_[code] == 0;
    if (listed) recyclable_.erase({usage_[code], added_[code], code});
    ++usage_[code];
    if (listed) recyclable_.insert({usage_[code], added_[code], code});
}

unsigned crush_code_form::width(const crush_dictionary& dictionary) const {
    unsigned largest = dictionary.count() - 1;
    if (flagged_) largest -= 256;
    return std::max(1u, static_cast<unsigned>(std::bit_width(largest)));
}

void crush_code_form::count(unsigned code) {
    bool string = code >= crush_dictionary::first_string;
    strings_ += string;
    strings_ -= recent_[at_];
    recent_[at_] = string;
    at_ = (at_ + 1) % window;
    flagged_ = strings_ < plain_from;
}

void uncrush(decoding::byte_source& input, decoded_output& out) {
    auto dictionary = std::make_unique<crush_dictionary>();
    crush_code_form form;
    decoding::lsb_bit_reader bits(input);
    rle90_expander expander(out);
    std::vector<std::uint8_t> text(crush_dictionary::size + 1);
    int previous = -1;

    for (;;) {
        unsigned width = form.width(*dictionary);
        unsigned code;
        if (form.flagged()) {
            if (bits.bits_left() < 1) throw decode_failure("compressed data ends early");
            bool string = bits.read(1);
            unsigned field = string ? width : 8;
            if (bits.bits_left() < field) throw decode_failure("compressed data ends early");
            code = bits.read(static_cast<int>(field)) + (string ? 256 : 0);
        } else {
            if (bits.bits_left() < width) throw decode_failure("compressed data ends early");
            code = bits.read(static_cast<int>(width));
            if (code < 256) code = 255 - code;
        }
        if (code == crush_dictionary::end_code) break;

        // Only a code naming the slot about to be taken while the table still grows can be the
        // previous string plus its own first byte; once full, every code names what its slot
        // holds now.
        bool fresh = previous >= 0 && !dictionary->full() && code == dictionary->count();
        if (code >= crush_dictionary::size || (!fresh && !dictionary->in_use(code)))
            throw decode_failure("LZW code out of range");

        // Spell the string backwards from its end.
        std::size_t end = text.size(), start = end;
        unsigned walk = code;
        if (fresh) {
            unsigned from = static_cast<unsigned>(previous);
            unsigned first = from;
            while (first > 255) first = dictionary->prefix(first);
            text[--start] = static_cast<std::uint8_t>(first);
            walk = from;
        }
        start -= dictionary->length(walk);
        for (std::size_t at = start + dictionary->length(walk); walk > 255;) {
            text[--at] = dictionary->byte(walk);
            walk = dictionary->prefix(walk);
        }
        text[start] = static_cast<std::uint8_t>(walk);
        expander.put(std::span<const std::uint8_t>(text.data() + start, end - start));

        // The use is counted before the slot for the new string is chosen, so the string just
        // read is never the one recycled for it.
        if (!fresh) dictionary->used(code);
        if (previous >= 0) dictionary->add(static_cast<unsigned>(previous), text[start]);
        form.count(code);
        previous = static_cast<int>(code);
    }
}

}  // namespace extractors::arc
