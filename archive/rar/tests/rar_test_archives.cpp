// Hand-made RAR archives for the tests.
#include "archive/rar/tests/rar_test_archives.h"

#include "archive/decoding/crc.h"

namespace archive::rar::testing {
namespace {

void put16(bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The distance classes of RAR 2.0 up to 64 K: (base, extra bits).
struct distance_class {
    std::uint32_t base;
    int extra;
};
distance_class class_of(int index) {
    std::uint32_t base = 0;
    for (int i = 0;; ++i) {
        const int extra = i < 4 ? 0 : (i - 2) / 2;
        if (i == index) return {base, extra};
        base += 1u << extra;
    }
}

}  // namespace

void msb_bit_writer::put(std::uint32_t value, int count) {
    for (int bit = count - 1; bit >= 0; --bit) {
        if (used_ == 0) bytes_.push_back(0);
        if ((value >> bit) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
        used_ = (used_ + 1) & 7;
    }
}

bytes msb_bit_writer::finish() const {
    return bytes_;
}

rar20_encoder::rar20_encoder(bool with_tables) {
    if (!with_tables) return;
    bits_.put(0, 1);  // not audio
    bits_.put(0, 1);  // new lengths
    // The code of the lengths: eight symbols of 3 bits, 0 1 2 5 9 16 17 18 in that order.
    const int pre_symbols[8] = {0, 1, 2, 5, 9, 16, 17, 18};
    for (int symbol = 0; symbol < 19; ++symbol) {
        int length = 0;
        for (int used : pre_symbols)
            if (used == symbol) length = 3;
        bits_.put(static_cast<std::uint32_t>(length), 4);
    }
    const auto pre = [&](int symbol) {
        for (int i = 0; i < 8; ++i)
            if (pre_symbols[i] == symbol) bits_.put(static_cast<std::uint32_t>(i), 3);
    };
    const auto zeros = [&](int count) {
        while (count >= 11) {
            const int run = count > 138 ? 138 : count;
            pre(18);
            bits_.put(static_cast<std::uint32_t>(run - 11), 7);
            count -= run;
        }
        while (count >= 3) {
            const int run = count > 10 ? 10 : count;
            pre(17);
            bits_.put(static_cast<std::uint32_t>(run - 3), 3);
            count -= run;
        }
        for (; count > 0; --count) pre(0);
    };
    for (int i = 0; i < 256; ++i) pre(9);  // literals
    zeros(270 - 256);
    pre(1);  // 270: a match of length 3
    zeros(298 - 271);
    for (int i = 0; i < 32; ++i) pre(5);  // distance classes 0-31
    zeros(48 - 32);
    zeros(28);  // no lengths for the recent-distance symbols
}

void rar20_encoder::literal(std::uint8_t byte) {
    bits_.put(0x100u | byte, 9);
}

void rar20_encoder::literals(const std::string& text) {
    for (char c : text) literal(static_cast<std::uint8_t>(c));
}

void rar20_encoder::match(std::uint32_t distance) {
    bits_.put(0, 1);
    for (int index = 0; index < 32; ++index) {
        const auto range = class_of(index);
        if (distance >= range.base + 1 && distance < range.base + 1 + (1u << range.extra)) {
            bits_.put(static_cast<std::uint32_t>(index), 5);
            bits_.put(distance - range.base - 1, range.extra);
            return;
        }
    }
}

test_member member(std::string name, std::string contents, bytes packed, std::uint16_t flags,
                   std::uint8_t version) {
    test_member made;
    made.name = std::move(name);
    made.contents = std::move(contents);
    made.packed = std::move(packed);
    made.flags = flags;
    made.version = version;
    return made;
}

std::uint32_t crc_of(const std::string& text) {
    return archive::decoding::crc32_update(
        0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bytes block(std::uint8_t type, std::uint16_t flags, const bytes& fields, const bytes& data) {
    bytes header;
    header.push_back(type);
    put16(header, flags);
    put16(header, static_cast<std::uint32_t>(fields.size() + 7));
    header.insert(header.end(), fields.begin(), fields.end());
    const std::uint32_t crc = archive::decoding::crc32_update(0, header);
    bytes out;
    put16(out, crc & 0xFFFF);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bytes marker() {
    return {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
}

bytes main_block(std::uint16_t flags) {
    return block(0x73, flags, bytes(6, 0));
}

bytes file_block(const test_member& member) {
    const bool stored = member.packed.empty();
    const bytes data =
        stored ? bytes(member.contents.begin(), member.contents.end()) : member.packed;
    bytes fields;
    put32(fields, static_cast<std::uint32_t>(data.size()));
    put32(fields, static_cast<std::uint32_t>(member.unpacked_size ? member.unpacked_size
                                                                  : member.contents.size()));
    fields.push_back(member.host_os);
    put32(fields, member.crc_override ? member.crc_override : crc_of(member.contents));
    put32(fields, member.dos_time);
    fields.push_back(member.version);
    fields.push_back(stored ? 0x30 : 0x33);
    put16(fields, static_cast<std::uint32_t>(member.name.size()));
    put32(fields, member.attributes);
    fields.insert(fields.end(), member.name.begin(), member.name.end());
    return block(0x74, member.flags | 0x8000, fields, data);
}

bytes end_block(std::uint16_t flags) {
    return block(0x7B, flags, {});
}

bytes archive(std::uint16_t main_flags, const std::vector<test_member>& members, bool with_end) {
    bytes out = marker();
    const bytes main = main_block(main_flags);
    out.insert(out.end(), main.begin(), main.end());
    for (const auto& member : members) {
        const bytes file = file_block(member);
        out.insert(out.end(), file.begin(), file.end());
    }
    if (with_end) {
        const bytes end = end_block();
        out.insert(out.end(), end.begin(), end.end());
    }
    return out;
}

}  // namespace archive::rar::testing
