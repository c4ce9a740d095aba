// Test helper: writes RAR 2.9 streams bit by bit, most significant bit first, with code tables
// that give every symbol of a code the same length, so that a symbol's code is its number.
#pragma once

#include <cstdint>
#include <vector>

namespace archive::rar::testing {

class bit_writer {
  public:
    void bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void align() { used_ = 0; }
    void byte(std::uint8_t value) { bits(value, 8); }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// The code lengths: main symbols 9 bits, distance slots 6, low distances 5, lengths 5.
inline constexpr int main_bits = 9;
inline constexpr int distance_bits = 6;
inline constexpr int low_bits = 5;
inline constexpr int length_bits = 5;

class lz_stream {
  public:
    // An LZ block header with the uniform tables (lengths added to the previous when keep).
    void tables(bool keep = false) {
        out.align();
        out.bits(0, 1);  // LZ
        out.bits(keep ? 1 : 0, 1);
        for (int i = 0; i < 20; ++i) out.bits(5, 4);  // every code-length symbol 5 bits
        auto length_symbol = [&](int symbol) { out.bits(static_cast<std::uint32_t>(symbol), 5); };
        const int sizes[4][2] = {
            {299, main_bits}, {60, distance_bits}, {17, low_bits}, {28, length_bits}};
        for (const auto& [count, bits] : sizes)
            for (int i = 0; i < count; ++i) length_symbol(keep ? 0 : bits);
    }
    void literal(std::uint8_t byte) { out.bits(byte, main_bits); }
    void symbol(int main_symbol) { out.bits(static_cast<std::uint32_t>(main_symbol), main_bits); }
    // End of member; new_tables: the next member of a solid set starts with tables.
    void end_of_member(bool new_tables) {
        symbol(256);
        out.bits(0, 1);
        out.bits(new_tables ? 1 : 0, 1);
    }
    // A match of length slot 0-7 (lengths 3-10, no extra bits) and distance slot 0-9 (its
    // extra bits given, no low-distance code).
    void long_match(int length_slot, int distance_slot, std::uint32_t extra, int extra_bits) {
        symbol(271 + length_slot);
        out.bits(static_cast<std::uint32_t>(distance_slot), distance_bits);
        out.bits(extra, extra_bits);
    }
    bit_writer out;
};

}  // namespace archive::rar::testing
