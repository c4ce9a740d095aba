// Crunch's LZW, as CRUNCH 1.x and 2.x write it (codes taken most significant bit first).
//
// Packing, between the LZW's strings and the file: a byte other than 0x90 stands for itself;
// 0x90 n with n 0 or 1 is one 0x90, with n >= 2 the byte before n - 1 times more. (ARC's packing
// reads 0x90 01 as nothing more, so ARC's expander is not this one.)
//
// Version 1: 12-bit codes; code 0 ends. The table of 4,096 slots holds (predecessor, byte); the
// 256 bytes go in first with no predecessor (0x3FFF). An entry's home slot is the middle of a
// square: a = ((predecessor + byte) | 0x800) & 0x1FFF, h = a >> 1, slot = (h * (h + (a & 1)) >> 4)
// & 0xFFF, except that (none, 0) goes to 0x800 so that slot 0 stays free for the end code. A
// taken slot sends the entry along that slot's chain to its end, then from there + 101 to the
// first free slot upwards (wrapping), linked to the chain. After each code but the first,
// (previous code, first byte of this code's string) is added while fewer than 4,095 entries
// are in. A code whose slot is still empty is the previous string and its own first byte.
// This is ARC's method 5 table but for the predecessor of the bytes, the end code and slot
// 0x800, so ARC's table is not reused.
//
// Version 2: codes of 9 bits growing to 12; 0x100 ends, 0x101 resets the table (and the width),
// 0x102 and 0x103 are fillers that change nothing. The table is filled in order: 256 bytes, the
// four special codes, then one entry per code after the first (previous code, first byte of
// this code's string). The width grows as the entry making the next code one below the width's
// end is added (the reader being one code behind the writer). Entries are also found through a
// second table of 5,003 slots by hash: ((pred >> 4) & 0xFF ^ byte | (pred & 0xF) << 8) + 1,
// stepping back by 5,003 - that value (mod 5,003) past taken slots. Once all 4,096 entries are
// made, each code instead reassigns the first entry along its hash's slots that no code has
// referenced yet (read codes mark their entry referenced; bytes and special codes count as
// referenced always). A code one past the last entry is the previous string and its first byte.
#include "archive/cpm/crunch_decoder.h"

#include <array>
#include <memory>
#include <vector>

#include "archive/decoding/bit_reader.h"

namespace archive::cpm {
namespace {

using archive::arc::decode_failure;
using archive::arc::decoded_output;

constexpr unsigned table_size = 4096;
constexpr std::uint16_t no_predecessor = 0x3FFF;
constexpr std::uint16_t impossible_predecessor = 0x7FFF;
constexpr std::uint16_t empty = 0x8000;
constexpr std::uint16_t referenced = 0x2000;

// Crunch's packing in front of the output.
class crunch_packing {
  public:
    explicit crunch_packing(decoded_output& out) : out_(out) {}
    void put(std::uint8_t byte) {
        if (after_flag_) {
            after_flag_ = false;
            if (byte <= 1) {
                out_.put(0x90);
                last_ = 0x90;
                return;
            }
            if (last_ < 0) throw decode_failure("a run before any byte");
            for (unsigned i = 1; i < byte; ++i) out_.put(static_cast<std::uint8_t>(last_));
        } else if (byte == 0x90) {
            after_flag_ = true;
        } else {
            out_.put(byte);
            last_ = byte;
        }
    }

  private:
    decoded_output& out_;
    int last_ = -1;
    bool after_flag_ = false;
};

struct entry {
    std::uint16_t predecessor = empty;
    std::uint8_t byte = 0;
};

class codes {
  public:
    explicit codes(archive::decoding::byte_source& input) : bits_(input), length_(input.length()) {}
    unsigned next(int width) {
        if (bits_.bits_left() < static_cast<std::uint64_t>(width))
            throw decode_failure("compressed data ends early");
        return bits_.read(width);
    }
    // Where the byte after the end code starts.
    std::uint64_t aligned_offset() const { return length_ - bits_.bits_left() / 8; }

  private:
    archive::decoding::msb_bit_reader bits_;
    std::uint64_t length_;
};

std::uint64_t uncrunch_1(archive::decoding::byte_source& input, crunch_packing& out) {
    auto table = std::make_unique<std::array<entry, table_size>>();
    auto links = std::make_unique<std::array<std::uint16_t, table_size>>();
    links->fill(empty);
    (*table)[0].predecessor = no_predecessor;  // kept free for the end code
    unsigned entries = 0;
    const auto add = [&](std::uint16_t predecessor, std::uint8_t byte) {
        unsigned slot;
        if (predecessor == no_predecessor && byte == 0) {
            slot = 0x800;
        } else {
            const unsigned a = ((predecessor + byte) | 0x800) & 0x1FFF;
            const unsigned h = a >> 1;
            slot = ((h * (h + (a & 1))) >> 4) & 0xFFF;
        }
        for (unsigned steps = 0; (*links)[slot] != empty; ++steps) {
            if (steps > table_size) throw decode_failure("LZW table chain loops");
            slot = (*links)[slot];
        }
        if ((*table)[slot].predecessor != empty) {
            const unsigned last = slot;
            slot = (slot + 101) & 0xFFF;
            for (unsigned steps = 0; (*table)[slot].predecessor != empty; ++steps) {
                if (steps > table_size) throw decode_failure("LZW table is full");
                slot = (slot + 1) & 0xFFF;
            }
            (*links)[last] = static_cast<std::uint16_t>(slot);
        }
        (*table)[slot] = {predecessor, byte};
        ++entries;
    };
    for (unsigned byte = 0; byte < 256; ++byte)
        add(no_predecessor, static_cast<std::uint8_t>(byte));

    codes reader(input);
    std::vector<std::uint8_t> text;
    text.reserve(table_size + 1);
    unsigned code = no_predecessor;
    std::uint8_t first = 0;
    for (;;) {
        const unsigned previous = code;
        code = reader.next(12);
        if (code == 0) return reader.aligned_offset();
        const bool unseen = (*table)[code].predecessor == empty;
        if (unseen && previous == no_predecessor) throw decode_failure("LZW code out of range");
        text.clear();
        unsigned walk = unseen ? previous : code;
        while ((*table)[walk].predecessor < table_size) {
            if (text.size() > table_size) throw decode_failure("LZW string loops");
            text.push_back((*table)[walk].byte);
            walk = (*table)[walk].predecessor;
        }
        text.push_back((*table)[walk].byte);
        first = text.back();
        for (auto at = text.rbegin(); at != text.rend(); ++at) out.put(*at);
        if (unseen) out.put(first);
        if (entries < table_size - 1 && previous != no_predecessor)
            add(static_cast<std::uint16_t>(previous), first);
    }
}

class version_2_table {
  public:
    static constexpr unsigned hash_size = 5003;

    void reset() {
        entries_ = 0;
        full_ = 0;
        width_ = 9;
        hashes_.fill(empty);
        for (unsigned byte = 0; byte < 256; ++byte)
            add(no_predecessor, static_cast<std::uint8_t>(byte));
        for (int special = 0; special < 4; ++special) add(impossible_predecessor, 0);
    }
    int width() const { return width_; }
    bool full() const { return full_ == 2; }
    unsigned entries() const { return entries_; }

    void add(std::uint16_t predecessor, std::uint8_t byte) {
        int step = 0;
        unsigned slot = first_slot(predecessor, byte, step);
        while (hashes_[slot] != empty) slot = next_slot(slot, step);
        hashes_[slot] = static_cast<std::uint16_t>(entries_);
        table_[entries_] = {predecessor, byte};
        ++entries_;
        if (entries_ >= (1u << width_) - 1) {
            if (width_ < 12)
                ++width_;
            else
                ++full_;
        }
    }
    // Once full: the first entry along the hash's slots that no code has referenced takes the
    // new string.
    void reassign(std::uint16_t predecessor, std::uint8_t byte) {
        int step = 0;
        for (unsigned slot = first_slot(predecessor, byte, step); hashes_[slot] != empty;
             slot = next_slot(slot, step)) {
            entry& candidate = table_[hashes_[slot]];
            if ((candidate.predecessor & referenced) == 0) {
                candidate = {predecessor, byte};
                return;
            }
        }
    }
    entry& operator[](unsigned code) { return table_[code]; }

  private:
    static unsigned first_slot(std::uint16_t predecessor, std::uint8_t byte, int& step) {
        const int start = ((((predecessor >> 4) & 0xFF) ^ byte) | ((predecessor & 0xF) << 8)) + 1;
        step = start - static_cast<int>(hash_size);
        return static_cast<unsigned>(start);
    }
    static unsigned next_slot(unsigned slot, int step) {
        int next = static_cast<int>(slot) + step;
        if (next < 0) next += hash_size;
        return static_cast<unsigned>(next);
    }

    std::array<entry, table_size> table_;
    std::array<std::uint16_t, hash_size> hashes_;
    unsigned entries_ = 0;
    int full_ = 0;
    int width_ = 9;
};

std::uint64_t uncrunch_2(archive::decoding::byte_source& input, crunch_packing& out) {
    auto table = std::make_unique<version_2_table>();
    table->reset();
    codes reader(input);
    std::vector<std::uint8_t> text;
    text.reserve(table_size + 1);
    unsigned code = no_predecessor;
    std::uint8_t first = 0;
    bool skip_entry = true;  // no entry after the first code, nor twice for an unseen one
    for (;;) {
        const unsigned previous = code;
        code = reader.next(table->width());
        if (code == 0x100) return reader.aligned_offset();
        if (code == 0x101) {
            code = no_predecessor;
            table->reset();
            skip_entry = true;
            continue;
        }
        if (code == 0x102 || code == 0x103) {
            code = previous;
            continue;
        }
        const bool was_full = table->full();
        if (code >= table->entries()) {
            if (code > table->entries() || previous == no_predecessor || was_full)
                throw decode_failure("LZW code out of range");
            skip_entry = true;
            table->add(static_cast<std::uint16_t>(previous), first);
        }
        (*table)[code].predecessor |= referenced;
        text.clear();
        unsigned walk = code;
        while (walk > 255) {
            if (text.size() > table_size || walk >= table_size || (walk >= 0x100 && walk < 0x104))
                throw decode_failure("LZW string loops");
            text.push_back((*table)[walk].byte);
            walk = (*table)[walk].predecessor & 0xFFF;
        }
        first = (*table)[walk].byte;
        out.put(first);
        for (auto at = text.rbegin(); at != text.rend(); ++at) out.put(*at);
        if (was_full) {
            table->reassign(static_cast<std::uint16_t>(previous), first);
        } else if (skip_entry) {
            skip_entry = false;
        } else {
            table->add(static_cast<std::uint16_t>(previous), first);
        }
    }
}

}  // namespace

std::uint64_t uncrunch(archive::decoding::byte_source& input, bool version_1, decoded_output& out) {
    crunch_packing packing(out);
    return version_1 ? uncrunch_1(input, packing) : uncrunch_2(input, packing);
}

}  // namespace archive::cpm
