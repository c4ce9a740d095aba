// Reading a RAR 2.9 LZ block's code lengths, and the slot tables of lengths and distances.
#include "archive/rar/rar29_tables.h"

#include <span>

namespace archive::rar {
namespace {

constexpr std::array<rar29_slot, rar29_length_symbols> make_length_slots() {
    // Slots 0-7 one length each, then four slots per extra bit, 1 to 5 bits.
    std::array<rar29_slot, rar29_length_symbols> slots{};
    std::uint32_t base = 0;
    for (int slot = 0; slot < rar29_length_symbols; ++slot) {
        const std::uint8_t bits = slot < 8 ? 0 : static_cast<std::uint8_t>((slot - 4) / 4);
        slots[slot] = {base, bits};
        base += 1u << bits;
    }
    return slots;
}

constexpr std::array<rar29_slot, rar29_distance_symbols> make_distance_slots() {
    // Per extra-bit count 0-18, how many slots have it: 4 of 0 bits, 2 each of 1 to 15 bits,
    // 14 of 16 bits, none of 17 and 12 of 18.
    constexpr int per_bits[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    std::array<rar29_slot, rar29_distance_symbols> slots{};
    std::uint32_t base = 0;
    int slot = 0;
    for (int bits = 0; bits < 19; ++bits) {
        for (int i = 0; i < per_bits[bits]; ++i) {
            slots[slot++] = {base, static_cast<std::uint8_t>(bits)};
            base += 1u << bits;
        }
    }
    return slots;
}

}  // namespace

const std::array<rar29_slot, rar29_length_symbols> rar29_length_slots = make_length_slots();
const std::array<rar29_slot, rar29_distance_symbols> rar29_distance_slots = make_distance_slots();
const std::array<rar29_slot, 8> rar29_short_distance_slots = {
    {{0, 2}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 6}, {192, 6}}};

std::string read_rar29_codes(decoding::msb_bit_reader& bits,
                             std::array<std::uint8_t, rar29_table_size>& lengths,
                             rar29_codes& codes) {
    std::array<std::uint8_t, 20> length_code_lengths{};
    for (int i = 0; i < 20;) {
        const std::uint8_t length = static_cast<std::uint8_t>(bits.read(4));
        if (length != 15) {
            length_code_lengths[i++] = length;
            continue;
        }
        const int count = static_cast<int>(bits.read(4));
        if (count == 0) {
            length_code_lengths[i++] = 15;
        } else {
            for (int zeros = count + 2; zeros > 0 && i < 20; --zeros) length_code_lengths[i++] = 0;
        }
    }
    prefix_code length_code;
    if (!usable(length_code, length_code_lengths)) return "bad code-length table";

    for (int i = 0; i < rar29_table_size;) {
        if (bits.overrun()) return "data ends inside a code table";
        const int symbol = length_code.decode(bits);
        if (symbol < 0) return "bad code-length code";
        if (symbol < 16) {
            lengths[i] = static_cast<std::uint8_t>((lengths[i] + symbol) & 0x0F);
            ++i;
            continue;
        }
        const bool short_run = symbol == 16 || symbol == 18;
        int count =
            short_run ? 3 + static_cast<int>(bits.read(3)) : 11 + static_cast<int>(bits.read(7));
        if (symbol < 18) {
            if (i == 0) return "code table repeats a length before the first";
            for (; count > 0 && i < rar29_table_size; --count, ++i) lengths[i] = lengths[i - 1];
        } else {
            for (; count > 0 && i < rar29_table_size; --count) lengths[i++] = 0;
        }
    }
    if (bits.overrun()) return "data ends inside a code table";

    const std::span<const std::uint8_t> all(lengths);
    if (!usable(codes.main, all.subspan(0, rar29_main_symbols)) ||
        !usable(codes.distance, all.subspan(rar29_main_symbols, rar29_distance_symbols)) ||
        !usable(codes.low_distance, all.subspan(rar29_main_symbols + rar29_distance_symbols,
                                                rar29_low_distance_symbols)) ||
        !usable(codes.length, all.subspan(rar29_table_size - rar29_length_symbols)))
        return "bad code table";
    return {};
}

}  // namespace archive::rar
